/*
 * Builds the text of parameterised INSERT, UPDATE, DELETE and count statements; nothing here runs
 * them or binds a value. Table and column names pass through quoteIdentifier, while column values
 * get markers numbered by the column's position in the list. Whoever binds must therefore keep the
 * same column order and take the names from newMarker, oldMarker and rowMarker. Statements that
 * find a row by its fetched values share whereAllMatch, so they agree on which rows match.
 */
#include "ChangeSql.h"

namespace changesql {
namespace {

// Joins one comparison per column with AND, so a row that differs in any column from its fetched
// values does not match. The dialect's operator text goes directly between name and colon, so it
// must bring whatever spacing it needs. An empty column list would leave the caller's WHERE
// without a condition, so callers need at least one column.
QString whereAllMatch(const SqlDialect &dialect, const QStringList &columns)
{
    const QString equals = dialect.nullSafeEquals();
    QString where;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (i > 0)
            where += QLatin1StringView(" AND ");
        where += quoteIdentifier(columns[i]) + equals + u':' + oldMarker(i);
    }
    return where;
}

} // namespace

QString quoteIdentifier(const QString &name)
{
    return SqlDialect::quoteIdentifier(name);
}

QString newMarker(qsizetype i)
{
    return u'n' + QString::number(i);
}

QString oldMarker(qsizetype i)
{
    return u'o' + QString::number(i);
}

QString insert(const QString &table, const QStringList &columns)
{
    QStringList names;
    QStringList markers;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        names.append(quoteIdentifier(columns[i]));
        markers.append(u':' + newMarker(i));
    }
    return QLatin1StringView("INSERT INTO ") + quoteIdentifier(table) + QLatin1StringView(" (")
           + names.join(QLatin1StringView(", ")) + QLatin1StringView(") VALUES (")
           + markers.join(QLatin1StringView(", ")) + u')';
}

// The n between the numbers keeps them apart: row 1, column 11 gives r1n11, while row 11, column 1
// gives r11n1.
QString rowMarker(int row, qsizetype i)
{
    return u'r' + QString::number(row) + u'n' + QString::number(i);
}

QString insertRows(const QString &table, const QStringList &columns, int rows)
{
    QStringList names;
    for (const QString &column : columns)
        names.append(quoteIdentifier(column));
    QString sql = QLatin1StringView("INSERT INTO ") + quoteIdentifier(table) + QLatin1StringView(" (")
                  + names.join(QLatin1StringView(", ")) + QLatin1StringView(") VALUES ");
    // Needs at least one row, since with 0 the text ends after VALUES.
    for (int r = 0; r < rows; ++r) {
        sql += r ? QLatin1StringView(", (") : QLatin1StringView("(");
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i)
                sql += QLatin1StringView(", ");
            sql += u':' + rowMarker(r, i);
        }
        sql += u')';
    }
    return sql;
}

QString update(const SqlDialect &dialect, const QString &table, const QStringList &columns,
               const QList<qsizetype> &setIndexes)
{
    QStringList sets;
    // The marker carries the column's index, not its place in setIndexes: setIndexes {2} gives
    // :n2, not :n0.
    for (qsizetype i : setIndexes)
        sets.append(quoteIdentifier(columns[i]) + QLatin1StringView(" = :") + newMarker(i));
    return QLatin1StringView("UPDATE ") + quoteIdentifier(table) + QLatin1StringView(" SET ")
           + sets.join(QLatin1StringView(", ")) + QLatin1StringView(" WHERE ") + whereAllMatch(dialect, columns);
}

QString remove(const SqlDialect &dialect, const QString &table, const QStringList &columns)
{
    return QLatin1StringView("DELETE FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE ")
           + whereAllMatch(dialect, columns);
}

QString countMatching(const SqlDialect &dialect, const QString &table, const QStringList &columns)
{
    return QLatin1StringView("SELECT count(*) FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE ")
           + whereAllMatch(dialect, columns);
}

QString countByKey(const QString &table, const QString &keyColumn)
{
    return QLatin1StringView("SELECT count(*) FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE ")
           + quoteIdentifier(keyColumn) + QLatin1StringView(" = :v");
}

QString deleteByKey(const QString &table, const QString &keyColumn)
{
    return QLatin1StringView("DELETE FROM ") + quoteIdentifier(table) + QLatin1StringView(" WHERE ")
           + quoteIdentifier(keyColumn) + QLatin1StringView(" = :v");
}

QString moveKey(const QString &table, const QString &keyColumn)
{
    const QString key = quoteIdentifier(keyColumn);
    // The key column is both set and compared, so the two numbers need separate markers.
    return QLatin1StringView("UPDATE ") + quoteIdentifier(table) + QLatin1StringView(" SET ") + key
           + QLatin1StringView(" = :n WHERE ") + key + QLatin1StringView(" = :v");
}

} // namespace changesql
