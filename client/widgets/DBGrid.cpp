#include "DBGrid.h"

#include "DBGridDelegate.h"
#include "DataSetTableModel.h"
#include "CommandGuard.h"
#include "DataSource.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <algorithm>

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DataSetTableModel(this))
{
    setModel(m_model);
    auto *delegate = new DBGridDelegate(this);
    setItemDelegate(delegate);
    connect(delegate, &DBGridDelegate::editorKeyPressed, this, &DBGrid::keyPressed);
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
    setPalette(p);
}

int DBGrid::selectedIndex() const
{
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void DBGrid::setSelectedIndex(int column)
{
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
    QScopedValueRollback following(m_followingDataSet, true);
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
    QTableView::currentChanged(current, previous);
    if (m_followingDataSet || !current.isValid())
        return;
    ClientDataSet *dataSet = openDataSet();
    if (!dataSet || dataSet->currentRow() == current.row())
        return;
    // A move the dataset refuses (the record left cannot be posted) is reported, and
    // the grid goes back to where the dataset stayed.
    if (!runCommand(window(), [&] { dataSet->moveTo(current.row()); }))
        followDataSet();
}

bool DBGrid::commitCellEditor(QWidget *editor)
{
    return runCommand(window(), [&] { QTableView::commitData(editor); });
}

bool DBGrid::prepareCellEdit(const QModelIndex &index)
{
    ClientDataSet *dataSet = openDataSet();
    DataSource *source = m_model->dataSource();
    if (!dataSet || !index.isValid() || columnReadOnly(index.column()))
        return false;
    if (dataSet->currentRow() != index.row())
        dataSet->moveTo(index.row());
    if (dataSet->state() == DataSetState::Browse)
        return source->edit();
    return true;
}

QList<ClientDataSet::Bookmark> DBGrid::selectedBookmarks() const
{
    ClientDataSet *dataSet = openDataSet();
    if (!dataSet)
        return {};
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        if (!rows.contains(index.row()))
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());

    QScopedValueRollback following(m_followingDataSet, true);
    const ClientDataSet::Bookmark current = dataSet->bookmark();
    QList<ClientDataSet::Bookmark> bookmarks;
    for (int row : std::as_const(rows)) {
        dataSet->moveTo(row);
        bookmarks.append(dataSet->bookmark());
    }
    if (current != 0 && dataSet->bookmarkValid(current))
        dataSet->gotoBookmark(current);
    return bookmarks;
}

void DBGrid::applyColumnWidths()
{
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->column(column).width;
        if (width >= 0)
            horizontalHeader()->resizeSection(column, width);
    }
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
    emit keyPressed(event);
    if (event->isAccepted())
        return;
    event->accept();
    QTableView::keyPressEvent(event);
}
