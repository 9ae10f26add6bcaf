#pragma once
// Shared helpers of the database tests: a database file in a temporary folder, and
// one-value queries.
#include "Database.h"

#include <QTemporaryDir>
#include <QTest>

struct TempDatabase {
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("sale.db")); }
    std::unique_ptr<Database> open() const { return Database::open(path()); }
};

// The first column of the first row; an invalid QVariant when there is no row.
inline QVariant scalar(Database &db, const QString &sql, const ParamList &params = {})
{
    auto statement = db.prepare(sql);
    statement->bind(params);
    return statement->next() ? statement->value(0) : QVariant();
}

inline qint64 count(Database &db, const QString &sql, const ParamList &params = {})
{
    return scalar(db, sql, params).toLongLong();
}
