#pragma once
// The operator grid's view of OperatorTable: the columns "用户名" and "审核权" (a check
// box, canaudit), one row per operator (the pending new row included). Passwords are
// not part of it.
#include <QAbstractTableModel>

class OperatorTable;

class UserTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { UsernameColumn, CanAuditColumn, ColumnCount };

    explicit UserTableModel(OperatorTable &table, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    OperatorTable &m_table;
};
