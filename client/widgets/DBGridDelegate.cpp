#include "DBGridDelegate.h"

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
    // The editor opens only on a record that can take the value.
    if (!m_grid->prepareCellEdit(index))
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

bool DBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
            emit commitData(editor); // may raise the field's error; the editor then stays open
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            emit editorKeyPressed(keyEvent);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
