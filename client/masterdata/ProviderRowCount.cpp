/*
 * Counts matching rows by running a select through a dataset of its own and asking that for its
 * record count.
 */
#include "ProviderRowCount.h"

#include "ClientDataSet.h"

namespace ProviderRowCount {

QString statementFor(const QString &table, const QString &column)
{
    // Table and column names cannot be bound as parameters, so they become part of the text; the
    // value stays a parameter.
    return QStringLiteral("select * from %1 where %2 = :value or :value is null").arg(table, column);
}

int count(SocketConnection *connection, const QString &provider, const QString &table,
          const QString &column, const QString &value)
{
    ClientDataSet rows;
    rows.setRemoteServer(connection);
    rows.setProviderName(provider);
    rows.setCommandText(statementFor(table, column));
    // Never null: a null value would count every row.
    rows.setParam(QStringLiteral("value"), value.isNull() ? QStringLiteral("") : value);
    rows.open();
    return rows.recordCount();
}

} // namespace ProviderRowCount
