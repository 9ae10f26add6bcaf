#include "DBGridDelegate.h"

#include "CommandGuard.h"

#include "DBGrid.h"

#include <QKeyEvent>

DBGridDelegate::DBGridDelegate(DBGrid *grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{
}

void DBGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (const DBGrid::CellPainter &painterHook = m_grid->drawColumnCell())
        painterHook(painter, opt, index, index.data(Qt::EditRole));
    else
        m_grid->defaultDrawColumnCell(painter, opt, index);
}

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // The editor opens only on a record that can take the value; a record that
    // cannot be left or edited is reported and no editor opens.
    bool editable = false;
    runCommand(m_grid->window(), [&] { editable = m_grid->prepareCellEdit(index); });
    if (!editable)
        return nullptr;
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor)
        m_grid->editorOpened(editor, index);
    return editor;
}

bool DBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            // Committed directly, not through commitData: a refused value is reported
            // and the editor stays open with it.
            if (!m_grid->commitCellEditor(editor))
                return true;
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit editorKeyPressed(keyEvent);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
