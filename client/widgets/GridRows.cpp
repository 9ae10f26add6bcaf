/*
 * Gives one forward reading interface over rows already in a model and rows fetched packet by
 * packet. For a grid whose set is not fully fetched, the constructor chains a reader, a data
 * source and a private model, and m_current points at that model; otherwise it points at the shown
 * one. Callers call seek() first, then data() for cells of that row.
 */
#include "GridRows.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DataSetTableModel.h"
#include "DataSource.h"
#include "ResultReader.h"

GridRows::GridRows(const QAbstractItemModel &model)
    : m_shown(model)
    , m_current(&model)
{
}

GridRows::GridRows(const DBGrid &grid)
    : m_shown(*grid.model())
    , m_current(grid.model())
{
    const DataSetTableModel *shown = grid.dataModel();
    ClientDataSet *set = shown->dataSource() ? shown->dataSource()->dataSet() : nullptr;
    // With no active set, or with everything fetched, the shown model already holds all there is
    // to read.
    if (!set || !set->active() || set->allFetched())
        return;
    m_reader = ResultReader::readerOf(*set);
    m_source = std::make_unique<DataSource>();
    m_source->setDataSet(m_reader.get());
    m_model = std::make_unique<DataSetTableModel>();
    m_model->setColumns(shown->columns());
    m_model->setReadOnly(true);
    m_model->setDataSource(m_source.get());
    m_current = m_model.get();
}

GridRows::~GridRows()
{
    // The model lets go of the source before the set goes.
    m_model.reset();
    m_source.reset();
}

int GridRows::columnCount() const
{
    return m_shown.columnCount();
}

bool GridRows::seek(int row)
{
    if (row < 0)
        return false;
    if (!m_reader) {
        m_row = row;
        return row < m_current->rowCount();
    }
    // A row before the held packet can be reached only by reopening the set and counting from 0
    // again.
    if (!m_reader->active() || row < m_base) {
        m_reader->close();
        m_reader->open();
        m_base = 0;
    }
    while (row >= m_base + m_model->rowCount()) {
        // Taken before the fetch, because the next packet replaces these rows. With packets of
        // 100, seeking row 250 moves m_base from 0 to 100 to 200, and m_row becomes 50.
        const int held = m_model->rowCount();
        if (!m_reader->nextPacketOnly())
            return false;
        m_base += held;
    }
    m_row = row - m_base;
    return true;
}

QVariant GridRows::data(int column, int role) const
{
    return m_current->data(m_current->index(m_row, column), role);
}
