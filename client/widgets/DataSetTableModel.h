#pragma once
// Table model over the visible records of the dataset behind a DataSource: one row
// per visible record (the record being inserted included), one column per visible
// DBGridColumn (or per field when none are declared).
//
// Reading never moves the dataset's cursor. Writing a cell (setData) first moves the
// cursor to that row, puts the dataset into edit state through the DataSource
// (automatic edit), then sets the field from the text. A text the field cannot take
// is not thrown through the view that called setData: setData returns false and
// keeps the refusal, naming the column, for takeRefusal(). The model resets when the dataset's records change
// and reports value changes of the current row.
#include "DBGridColumn.h"
#include "DataLink.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

class DataSource;
class Field;

class DataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetTableModel(QObject *parent = nullptr);

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    const QList<DBGridColumn> &columns() const { return m_declared; }
    void setColumns(const QList<DBGridColumn> &columns);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on);

    // The column as shown (declared, or made up for a field when none are declared).
    DBGridColumn column(int column) const;
    // What messages call a column: its title, else its field's caption.
    QString columnCaption(int column) const;
    // The field behind a column of the open dataset, or nullptr.
    Field *field(int column) const;
    // Read-only model, read-only column, or a field that cannot be written.
    bool columnReadOnly(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // A dataset fetched in packets: the view asks for the next packet as it scrolls to
    // the end; the rows arrive at the end of the model.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // Why the last setData wrote nothing ("数量：..."), once; empty when it wrote.
    QString takeRefusal();

    // Rebuilds rows and columns from the dataset as it now is.
    void reload();

private:
    void rebuildColumns();
    int liveRowCount() const;
    bool isCell(const QModelIndex &index) const;
    void onRecordChanged(int fieldIndex);
    void syncOrReload();

    QPointer<DataSource> m_source;
    DataLink m_link{this};
    QList<DBGridColumn> m_declared;
    QList<DBGridColumn> m_shown;   // visible columns in order
    QList<int> m_fieldIndexes;     // per shown column; -1 when the field is missing
    int m_rowCount = 0;            // as last announced to views
    bool m_readOnly = false;
    QString m_refusal;
};
