#pragma once
// Every row of the result a grid shows, read in order, for export and print. A grid
// whose set is fetched in packets holds only the rows scrolled to so far; its rows
// are then read through a set of their own with the same statement, one packet at a
// time, each let go once the next arrives, so that the whole result never sits in
// memory. Any other grid (or model) is read as it stands.
#include <QVariant>
#include <memory>

class ClientDataSet;
class DBGrid;
class DataSetTableModel;
class DataSource;
class QAbstractItemModel;

class GridRows {
public:
    // The rows of a model as they stand.
    explicit GridRows(const QAbstractItemModel &model);
    // Every row of the grid's result.
    explicit GridRows(const DBGrid &grid);
    ~GridRows();
    GridRows(const GridRows &) = delete;
    GridRows &operator=(const GridRows &) = delete;

    // Titles and column count: the shown model's header.
    const QAbstractItemModel &header() const { return m_shown; }
    int columnCount() const;
    // Makes `row` (0-based, counted over the whole result) current. Rows are read
    // forwards; an earlier row starts again from the first packet. False past the end.
    bool seek(int row);
    // A cell of the current row, as the grid's model gives it for `role`.
    QVariant data(int column, int role) const;
    // Whether the rows come packet by packet rather than from the shown model.
    bool streamed() const { return m_reader != nullptr; }

private:
    const QAbstractItemModel &m_shown;
    const QAbstractItemModel *m_current;
    int m_row = -1; // within *m_current

    // Streaming: the reading set, bound to a model with the grid's columns.
    std::unique_ptr<ClientDataSet> m_reader;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<DataSetTableModel> m_model;
    int m_base = 0; // result row of the first row held
};
