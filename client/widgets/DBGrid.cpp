/*
 * Keeps a table view and the cursor of a dataset in step, and passes cell edits to the dataset
 * through the model. A dataset move reaches followDataSet, which moves the current cell; an
 * operator's move reaches currentChanged, which moves the dataset, and m_followingDataSet stops
 * the first from setting off the second. Editor text goes through commitQuietly, which returns the
 * model's refusal as a message. While that message is shown, m_holdEditor blocks further commits
 * and closes, so the editor survives the loss of focus.
 */
#include "DBGrid.h"

#include "DBGridDelegate.h"
#include "DataSetTableModel.h"
#include "CommandGuard.h"
#include "DataSource.h"
#include "DisabledText.h"
#include "LengthHint.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DataSetTableModel(this))
{
    setModel(m_model);
    auto *delegate = new DBGridDelegate(this);
    setItemDelegate(delegate);
    // Keys typed inside a cell editor come out of the same signal as keys typed on the grid
    // itself.
    connect(delegate, &DBGridDelegate::editorKeyPressed, this, &DBGrid::keyPressed);
    // Connected after setModel, so the view and its header have handled the reset first; the reset
    // drops the current cell, which followDataSet then sets again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumnWidths();
        followDataSet();
    });
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    updateEditTriggers();
}

DataSource *DBGrid::dataSource() const
{
    return m_model->dataSource();
}

void DBGrid::setDataSource(DataSource *source)
{
    m_model->setDataSource(source); // the model hears the source first, then the grid
    m_link.bind(source, {.cursorMoved = [this] { followDataSet(); }});
    followDataSet();
}

QList<DBGridColumn> DBGrid::columns() const
{
    return m_model->columns();
}

void DBGrid::setColumns(const QList<DBGridColumn> &columns)
{
    m_model->setColumns(columns);
}

bool DBGrid::columnReadOnly(int column) const
{
    return m_readOnly || m_model->columnReadOnly(column);
}

void DBGrid::setReadOnly(bool on)
{
    m_readOnly = on;
    m_model->setReadOnly(on);
    updateEditTriggers();
}

void DBGrid::updateEditTriggers()
{
    setEditTriggers(m_readOnly ? QAbstractItemView::NoEditTriggers
                               : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                     | QAbstractItemView::AnyKeyPressed);
}

bool DBGrid::rowSelect() const
{
    return selectionBehavior() == QAbstractItemView::SelectRows;
}

void DBGrid::setRowSelect(bool on)
{
    setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool DBGrid::multiSelect() const
{
    // The selection mode itself is the stored setting, so there is no separate flag to keep in
    // step.
    return selectionMode() == QAbstractItemView::ExtendedSelection;
}

void DBGrid::setMultiSelect(bool on)
{
    setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QColor DBGrid::color() const
{
    return palette().color(QPalette::Base);
}

void DBGrid::setColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    // A disabled list still shows its rows: readable on the base and the highlight.
    DisabledText::makeReadable(p, color, p.color(QPalette::Window));
    setPalette(p);
}

int DBGrid::selectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void DBGrid::setSelectedIndex(int column)
{
    // With no current cell the first row is used; a column outside the model gives an invalid
    // index and changes nothing.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    const QModelIndex target = m_model->index(row, column);
    if (target.isValid())
        setCurrentIndex(target);
}

void DBGrid::setDrawColumnCell(CellPainter painter)
{
    m_cellPainter = std::move(painter);
    viewport()->update();
}

void DBGrid::defaultDrawColumnCell(QPainter *painter, const QStyleOptionViewItem &option,
                                   const QModelIndex &) const
{
    // Everything drawn comes from the option, so the caller must have filled in its text and
    // state.
    const QWidget *widget = option.widget ? option.widget : this;
    widget->style()->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

ClientDataSet *DBGrid::openDataSet() const
{
    DataSource *source = m_model->dataSource();
    ClientDataSet *dataSet = source ? source->dataSet() : nullptr;
    return dataSet && dataSet->active() ? dataSet : nullptr;
}

void DBGrid::followDataSet()
{
    ClientDataSet *dataSet = openDataSet();
    const int row = dataSet ? dataSet->currentRow() : -1;
    if (row < 0 || row >= m_model->rowCount())
        return;
    // setCurrentIndex below calls currentChanged, which must not treat this move as the
    // operator's.
    QScopedValueRollback following(m_followingDataSet, true);
    // With no current cell column() is -1 and becomes 0; column 5 in a three-column model becomes
    // 2. The inner max keeps the bounds in order when there are no columns, and the index is then
    // invalid.
    const int column = std::clamp(currentIndex().column(), 0, std::max(0, m_model->columnCount() - 1));
    const QModelIndex target = m_model->index(row, column);
    if (!target.isValid() || target == currentIndex())
        return;
    // Multiple selection belongs to the operator; the cursor only moves the focus cell.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
    if (!multiSelect())
        flags = QItemSelectionModel::ClearAndSelect
            | (rowSelect() ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    selectionModel()->setCurrentIndex(target, flags);
    scrollTo(target);
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class commits and closes the editor of the cell being left, so this must come
    // before the dataset moves or the text would meet the wrong record.
    QTableView::currentChanged(current, previous);
    if (m_followingDataSet || !current.isValid())
        return;
    ClientDataSet *dataSet = openDataSet();
    // Moving between columns of the same record leaves the dataset alone.
    if (!dataSet || dataSet->currentRow() == current.row())
        return;
    // A move the dataset refuses (the record left cannot be posted) is reported, and
    // the grid goes back to where the dataset stayed.
    if (!runCommand(window(), [&] { dataSet->moveTo(current.row()); }))
        followDataSet();
}

// Returns the model's refusal message, or an empty string when the text was taken or there was
// nothing to commit.
QString DBGrid::commitQuietly(QWidget *editor)
{
    if (m_holdEditor || !editor)
        return {};
    QTableView::commitData(editor);
    return m_model->takeRefusal();
}

void DBGrid::reportRefusal(const QString &message)
{
    // The message takes the focus from the editor, which would otherwise commit again and close
    // under it.
    QScopedValueRollback hold(m_holdEditor, true);
    CommandGuard::reportFailure(window(), message);
}

void DBGrid::commitData(QWidget *editor)
{
    const QString refusal = commitQuietly(editor);
    if (refusal.isEmpty())
        return;
    if (!window()->isActiveWindow()) {
        // The focus went to another window, or this one is closing: no box then; the
        // editor keeps the text for when the operator comes back to it.
        m_keptEditor = editor;
        return;
    }
    reportRefusal(refusal);
}

void DBGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    if (m_holdEditor)
        return;
    // The mark set by commitData is used up by one close request; the next one closes the editor
    // normally.
    if (editor && editor == m_keptEditor) {
        m_keptEditor = nullptr;
        return;
    }
    QTableView::closeEditor(editor, hint);
}

// Unlike commitData, this reports a refusal even when the window is inactive, and returns the
// focus to the editor.
bool DBGrid::commitCellEditor(QWidget *editor)
{
    const QString refusal = commitQuietly(editor);
    if (refusal.isEmpty())
        return true;
    reportRefusal(refusal);
    if (editor)
        editor->setFocus(Qt::OtherFocusReason);
    return false;
}

// False means the text was refused and the editor is still open; with no open editor there is
// nothing to write and the result is true.
bool DBGrid::writeOpenEditor()
{
    QWidget *editor = m_openEditor;
    if (!editor || !editorMode())
        return true;
    if (!commitCellEditor(editor))
        return false;
    // Calls the base class directly, so neither m_holdEditor nor m_keptEditor can keep the written
    // editor open.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void DBGrid::editorOpened(QWidget *editor, const QModelIndex &index)
{
    m_openEditor = editor;
    // A text box holds no more than its field stores, so nothing is cut silently.
    const Field *f = m_model->field(index.column());
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && f && f->dataType() == FieldType::String
                                                        && f->size() > 0) {
        line->setMaxLength(f->size());
        LengthHint::attach(line);
    }
}

bool DBGrid::prepareCellEdit(const QModelIndex &index)
{
    ClientDataSet *dataSet = openDataSet();
    DataSource *source = m_model->dataSource();
    if (!dataSet || !index.isValid() || columnReadOnly(index.column()))
        return false;
    // The move comes before edit(), which acts on the current record. It runs outside the command
    // guard here, so an exception from it reaches the caller.
    if (dataSet->currentRow() != index.row())
        dataSet->moveTo(index.row());
    // A dataset already editing or inserting needs no further call. The source cannot be null,
    // since openDataSet found the dataset through it.
    if (dataSet->state() == DataSetState::Browse)
        return source->edit();
    return true;
}

QList<ClientDataSet::Bookmark> DBGrid::selectedBookmarks() const
{
    ClientDataSet *dataSet = openDataSet();
    if (!dataSet)
        return {};
    // Rows are collected before the first move, because in single selection each cursor move makes
    // followDataSet replace the selection. The selection lists cells, so a selected row of five
    // columns turns up five times and is kept once.
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    // Bookmarks come back in grid order: rows picked as 7, 2, 4 are returned as 2, 4, 7.
    std::sort(rows.begin(), rows.end());

    // Covers the whole walk; the guard inside followDataSet puts the flag back to true, not false.
    QScopedValueRollback following(m_followingDataSet, true);
    const ClientDataSet::Bookmark current = dataSet->bookmark();
    QList<ClientDataSet::Bookmark> bookmarks;
    for (int row : std::as_const(rows)) {
        dataSet->moveTo(row);
        bookmarks.append(dataSet->bookmark());
    }
    // Without a valid starting bookmark the cursor stays on the last row visited.
    if (current != 0 && dataSet->bookmarkValid(current))
        dataSet->gotoBookmark(current);
    return bookmarks;
}

void DBGrid::applyColumnWidths()
{
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->column(column).width;
        // A negative width leaves the header's own width in place.
        if (width >= 0)
            horizontalHeader()->resizeSection(column, width);
    }
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    // Key events arrive accepted, so the flag is cleared first; if it is set after the signal, a
    // listener has consumed the key and the grid does not act on it.
    event->ignore();
    emit keyPressed(event);
    if (event->isAccepted())
        return;
    // Restores the state in which Qt delivers the event, so the base class can ignore it in turn.
    event->accept();
    QTableView::keyPressEvent(event);
}
