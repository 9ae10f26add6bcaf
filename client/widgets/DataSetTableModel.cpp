/*
 * Presents a dataset's visible rows to Qt views as text and writes edited text back into its
 * fields. Values are not cached: data reads them from the dataset on request, while the row count
 * and column layout are copies that change only together with the model's reset or insert signals.
 * Notifications from the link lead to a full reload, a reload if the row count differs, or a
 * repaint of the current row. setData catches what the dataset throws and leaves the message in
 * m_refusal until takeRefusal collects it.
 */
#include "DataSetTableModel.h"

#include "CommandGuard.h"
#include "DataSource.h"
#include "FieldValue.h"

#include <QBrush>
#include <QWidget>
#include <utility>

DataSetTableModel::DataSetTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void DataSetTableModel::setDataSource(DataSource *source)
{
    m_source = source;
    m_link.bind(source, {
        .changed = [this] { reload(); },
        .cursorMoved = [this] { syncOrReload(); },
        .recordChanged = [this](int fieldIndex) { onRecordChanged(fieldIndex); },
        .stateChanged =
            [this](DataSetState) {
                // Entering or leaving edit shows the edit buffer or the stored row.
                syncOrReload();
                // Without rows or columns the corner index would have a row or column of -1 and be
                // invalid.
                if (m_rowCount > 0 && !m_shown.isEmpty())
                    emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_shown.size()) - 1));
            },
    });
    reload();
}

void DataSetTableModel::setColumns(const QList<DBGridColumn> &columns)
{
    m_declared = columns;
    reload();
}

void DataSetTableModel::setReadOnly(bool on)
{
    if (m_readOnly == on)
        return;
    m_readOnly = on;
    if (m_rowCount > 0 && !m_shown.isEmpty())
        emit dataChanged(index(0, 0), index(m_rowCount - 1, int(m_shown.size()) - 1), {});
}

void DataSetTableModel::reload()
{
    // The column lists and m_rowCount must change between these two calls, since views may
    // otherwise ask for cells by the old layout. A reset also makes views drop their current index
    // and selection.
    beginResetModel();
    rebuildColumns();
    m_rowCount = liveRowCount();
    endResetModel();
}

// Fills m_shown and m_fieldIndexes in parallel: entry n of both describes shown column n, so each
// append to one needs an append to the other. With columns A, hidden B and C declared, C becomes
// column 1. Declared columns remain while the dataset is closed, with field index -1; without
// declared columns a closed dataset gives no columns at all.
void DataSetTableModel::rebuildColumns()
{
    m_shown.clear();
    m_fieldIndexes.clear();
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    const bool open = dataSet && dataSet->active();
    if (m_declared.isEmpty()) {
        if (!open)
            return;
        for (int i = 0; i < dataSet->fieldCount(); ++i) {
            DBGridColumn column;
            column.fieldName = dataSet->field(i)->fieldName();
            m_shown.append(column);
            m_fieldIndexes.append(i);
        }
        return;
    }
    for (const DBGridColumn &column : std::as_const(m_declared)) {
        if (!column.visible)
            continue;
        m_shown.append(column);
        Field *f = open ? dataSet->findField(column.fieldName) : nullptr;
        m_fieldIndexes.append(f ? f->index() : -1);
    }
}

int DataSetTableModel::liveRowCount() const
{
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    return dataSet && dataSet->active() ? dataSet->visibleRowCount() : 0;
}

// Compares only the number of rows, which keeps the view's selection and scroll position when a
// cursor move or state change adds or removes nothing. Changes that leave the count equal reach
// the model through the link's changed handler.
void DataSetTableModel::syncOrReload()
{
    if (liveRowCount() != m_rowCount)
        reload();
}

void DataSetTableModel::onRecordChanged(int fieldIndex)
{
    // Comes first so that the current row is checked against an up-to-date m_rowCount, for example
    // after a record has been inserted.
    syncOrReload();
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    const int row = dataSet && dataSet->active() ? dataSet->currentRow() : -1;
    if (row < 0 || row >= m_rowCount || m_shown.isEmpty())
        return;
    int first = 0;
    int last = int(m_shown.size()) - 1;
    // A negative fieldIndex stands for the whole record and repaints the full row; a field that no
    // column shows needs no repaint.
    if (fieldIndex >= 0) {
        const int column = int(m_fieldIndexes.indexOf(fieldIndex));
        if (column < 0)
            return;
        first = last = column;
    }
    emit dataChanged(index(row, first), index(row, last));
}

DBGridColumn DataSetTableModel::column(int column) const
{
    // value() yields a default column for an index out of range, so the result then has an empty
    // title instead of failing.
    DBGridColumn shown = m_shown.value(column);
    if (shown.title.isEmpty()) {
        if (Field *f = field(column))
            shown.title = f->displayLabel();
        else
            shown.title = shown.fieldName;
    }
    return shown;
}

Field *DataSetTableModel::field(int column) const
{
    const int fieldIndex = m_fieldIndexes.value(column, -1);
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    // The index was stored at the last reload; the dataset may since have been closed or given
    // fewer fields, so it is tested again before use.
    if (fieldIndex < 0 || !dataSet || !dataSet->active() || fieldIndex >= dataSet->fieldCount())
        return nullptr;
    return dataSet->field(fieldIndex);
}

bool DataSetTableModel::columnReadOnly(int column) const
{
    const Field *f = field(column);
    // A column without a field counts as read-only, so a missing field or closed dataset also
    // blocks editing.
    return m_readOnly || m_shown.value(column).readOnly || !f || f->readOnly();
}

bool DataSetTableModel::isCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.row() < m_rowCount
        && index.column() < m_shown.size();
}

bool DataSetTableModel::canFetchMore(const QModelIndex &parent) const
{
    const ClientDataSet *set = m_source ? m_source->dataSet() : nullptr;
    // Further rows are fetched only in browse state, so scrolling does not change the row set
    // while a record is being edited or inserted.
    return !parent.isValid() && set && set->active() && set->state() == DataSetState::Browse && !set->allFetched();
}

void DataSetTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Called by the view as it scrolls: a failure is reported, never thrown through it.
    runCommand(qobject_cast<QWidget *>(QObject::parent()), [&] {
        const int added = m_source->dataSet()->fetchMore();
        // Rows are announced as an insertion only if the live count grew by exactly the fetched
        // number. With 100 rows known and 50 added, the live count must be 150 and rows 100 to 149
        // are inserted. If it does not fit, for instance because a notification during the fetch
        // already reloaded the model, the counts are compared afresh.
        if (added <= 0 || liveRowCount() != m_rowCount + added) {
            syncOrReload();
            return;
        }
        beginInsertRows(QModelIndex(), m_rowCount, m_rowCount + added - 1);
        m_rowCount += added;
        endInsertRows();
    });
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    if (!isCell(index))
        return {};
    const DBGridColumn &shown = m_shown.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        Field *f = field(index.column());
        // The dataset can have fewer rows than were last announced to the views, so the live count
        // is checked as well as isCell. Both roles return the same text, which setData relies on
        // to recognise an unchanged value.
        if (!f || index.row() >= liveRowCount())
            return {};
        const QVariant value = m_source->dataSet()->valueAt(index.row(), f->index());
        return fieldvalue::toText(value, f->dataType());
    }
    case Qt::BackgroundRole:
        return shown.color.isValid() ? QVariant(QBrush(shown.color)) : QVariant();
    case Qt::FontRole:
        return shown.font ? QVariant(*shown.font) : QVariant();
    case Qt::TextAlignmentRole: {
        const Field *f = field(index.column());
        const bool numeric = f && (f->dataType() == FieldType::Integer || f->dataType() == FieldType::Float);
        return numeric ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    }
    default:
        return {};
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_shown.size())
        return column(section).title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex &index) const
{
    if (!isCell(index))
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!columnReadOnly(index.column()))
        result |= Qt::ItemIsEditable;
    return result;
}

bool DataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !isCell(index)
        || columnReadOnly(index.column()) || index.row() >= liveRowCount())
        return false;
    // Views call this from inside their own slots: a refusal is kept for the grid to
    // report, never thrown through them.
    try {
        ClientDataSet *dataSet = m_source->dataSet();
        Field *f = field(index.column());
        const QString text = value.toString();
        // The cursor must be on the row before anything is written, because the field writes to
        // the current record. A move that throws ends in the handlers below, with the field
        // untouched.
        if (dataSet->currentRow() != index.row())
            dataSet->moveTo(index.row());
        // The comparison is made only in browse state, where it avoids starting an edit for
        // nothing. Once the record is being edited, the text is set even if it is equal.
        if (dataSet->state() == DataSetState::Browse) {
            // An editor closed without a change leaves the record alone.
            if (text == data(index, Qt::EditRole).toString())
                return true;
            if (!m_source->edit())
                return false;
        }
        f->setAsString(text);
        return true;
    } catch (const std::exception &error) {
        // The caption is put in front of the error, so a refusal in a column titled 数量 reads "数量："
        // followed by the message.
        m_refusal = QStringLiteral("%1：%2").arg(columnCaption(index.column()), CommandGuard::messageOf(error));
    } catch (...) {
        m_refusal = QStringLiteral("%1：发生了未知错误，值没有写入。").arg(columnCaption(index.column()));
    }
    return false;
}

QString DataSetTableModel::columnCaption(int column) const
{
    // Uses the declared title, then the field's caption, then the declared field name, so a
    // message can still name a column whose field is missing.
    const QString title = m_shown.value(column).title;
    if (!title.isEmpty())
        return title;
    const Field *f = field(column);
    return f ? f->caption() : m_shown.value(column).fieldName;
}

QString DataSetTableModel::takeRefusal()
{
    return std::exchange(m_refusal, QString());
}
