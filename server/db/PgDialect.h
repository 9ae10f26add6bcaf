/*
 * Supplies SQL fragments as strings, without state and without touching a connection.
 */
#pragma once
// PostgreSQL's spellings of what generated statements need (see SqlDialect).
#include "Database.h"

class PgDialect final : public SqlDialect {
public:
    QString nullSafeEquals() const override { return QStringLiteral(" IS NOT DISTINCT FROM "); }
    QString columnProbe(const QString &table) const override
    {
        // The false condition yields no rows, yet the result still describes the table's columns.
        return QLatin1StringView("SELECT * FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE false");
    }
    QString insertionOrder() const override { return QStringLiteral("ctid"); }
};
