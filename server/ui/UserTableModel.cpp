#include "UserTableModel.h"

#include "OperatorTable.h"

UserTableModel::UserTableModel(OperatorTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table)
{
    // The table is small; every change redraws it whole.
    connect(&m_table, &OperatorTable::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int UserTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int UserTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant UserTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_table.usernameAt(index.row());
    return {};
}

QVariant UserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(QStringLiteral("用户名")) : QVariant();
    // The row indicator marks the current operator.
    return section == m_table.currentRow() ? QVariant(QStringLiteral("▶")) : QVariant(QString());
}

Qt::ItemFlags UserTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
