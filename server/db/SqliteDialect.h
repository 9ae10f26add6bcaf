#pragma once
// SQLite's spellings of what generated statements need (see SqlDialect).
#include "Database.h"

class SqliteDialect final : public SqlDialect {
public:
    QString nullSafeEquals() const override { return QStringLiteral(" IS "); }
    QString columnProbe(const QString &table) const override
    {
        return QLatin1StringView("SELECT * FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE 0");
    }
    QString insertionOrder() const override { return QStringLiteral("rowid"); }
};
