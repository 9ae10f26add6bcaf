#pragma once
// The statements an apply generates, in one place. What differs between backends (the
// NULL-safe comparison) comes from the database's dialect. Identifiers are always
// quoted; values are always markers: ":n0".. for new values, ":o0".. for the values as
// fetched, ":v" for a single value.
#include "Database.h"

#include <QString>
#include <QStringList>

namespace changesql {

// "name" with inner double quotes doubled.
QString quoteIdentifier(const QString &name);

// Marker names (without colon) of the i-th new and old value.
QString newMarker(qsizetype i);
QString oldMarker(qsizetype i);

// INSERT INTO "t" ("a", "b") VALUES (:n0, :n1)
QString insert(const QString &table, const QStringList &columns);
// The same for `rows` rows at once: VALUES (:r0n0, :r0n1), (:r1n0, :r1n1), ...
QString insertRows(const QString &table, const QStringList &columns, int rows);
QString rowMarker(int row, qsizetype i);
// UPDATE "t" SET "a" = :n<i>... WHERE "x" <null-safe equals> :o0 AND ...; setIndexes
// index into columns, the WHERE compares every column with its fetched value, NULL
// matching NULL.
QString update(const SqlDialect &dialect, const QString &table, const QStringList &columns,
               const QList<qsizetype> &setIndexes);
// DELETE FROM "t" WHERE every column matches its fetched value, NULL matching NULL.
QString remove(const SqlDialect &dialect, const QString &table, const QStringList &columns);

// SELECT count(*) FROM "t" WHERE every column matches its fetched value (":o<i>"), and
// the same for every row whose key column equals ":v".
QString countMatching(const SqlDialect &dialect, const QString &table, const QStringList &columns);
QString countByKey(const QString &table, const QString &keyColumn);

// Statements that carry a header's number over to its lines: ":v" is the header's
// number as fetched, ":n" the new one.
QString deleteByKey(const QString &table, const QString &keyColumn);
QString moveKey(const QString &table, const QString &keyColumn);

} // namespace changesql
