#pragma once
// Counts the rows of one table whose column equals a value, asking the server
// through a named provider with the value as a bound parameter, without touching
// any shared dataset (their command texts, filters and rows stay as they were).
//
// A command text becomes the provider's current statement for this connection, and
// a dataset opened later on the same provider with an empty command text runs that
// statement. The statement sent here therefore returns every row of the table when
// run without a value, just as the provider's own query does, so such an open still
// sees all rows.
#include <QString>

class SocketConnection;

namespace ProviderRowCount {

// The statement sent: "select * from <table> where <column> = :value or :value is null".
QString statementFor(const QString &table, const QString &column);

// Throws AppError when the server cannot answer.
int count(SocketConnection *connection, const QString &provider, const QString &table,
          const QString &column, const QString &value);

} // namespace ProviderRowCount
