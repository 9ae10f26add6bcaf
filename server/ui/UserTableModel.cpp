/*
 * Presents the operator table to a view without keeping a copy: every count, text and check state
 * is read from m_table on request. The table's changed signal is turned into a model reset, after
 * which views read everything again. The table must outlive the model, which holds only a
 * reference.
 */
#include "UserTableModel.h"

#include "OperatorTable.h"

UserTableModel::UserTableModel(OperatorTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // The table is small; every change redraws it whole.
    connect(&m_table, &OperatorTable::changed, this, [this] {
        // Nothing stands between the two calls because the table has changed already. A reset also
        // clears the view's selection, which the window has to restore.
        beginResetModel();
        endResetModel();
    });
}

int UserTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int UserTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == UsernameColumn && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole))
        return m_table.usernameAt(index.row());
    // No display text is given for this column, so the cell shows only the box.
    if (index.column() == CanAuditColumn) {
        const bool right = m_table.canAuditAt(index.row());
        if (role == Qt::CheckStateRole)
            return right ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)
            return right ? QStringLiteral("有") : QStringLiteral("无");
    }
    return {};
}

// Column titles run across the top; down the side, rows get a marker or an empty text in place of
// the default row numbers.
QVariant UserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        switch (section) {
        case UsernameColumn:
            return QStringLiteral("用户名");
        case CanAuditColumn:
            return QStringLiteral("审核权");
        default:
            return {};
        }
    }
    // The row indicator marks the current operator.
    return section == m_table.currentRow() ? QVariant(QStringLiteral("▶")) : QVariant(QString());
}

Qt::ItemFlags UserTableModel::flags(const QModelIndex &index) const
{
    // Without Qt::ItemIsUserCheckable the box cannot be toggled in the grid.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
