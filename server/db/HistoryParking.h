#pragma once
// The rows a server transaction changed, waiting in memory for their history entries
// until the transaction seals them just before it commits (SqliteConnection). They
// follow the transaction: a statement taken back, a ROLLBACK TO a savepoint and a
// ROLLBACK take their rows back, a RELEASE keeps them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class HistoryParking {
public:
    struct Row {
        QByteArray at;
        std::optional<QByteArray> username, address;
        QByteArray tablename;
        std::optional<QByteArray> rowkey, xsdid;
        QByteArray action;
        QByteArray changes; // [[column, before, after], ...]
    };
    // What one entry holds, in the shape of a row: a lone row as it is; consecutive
    // rows of one author, table, invoice and action together, their changes as
    // [{"key": row key, "changes": [...]}, ...] and no key of the entry's own.
    using Entry = Row;

    void park(Row row) { m_rows.push_back(std::move(row)); }
    bool empty() const { return m_rows.empty(); }
    std::size_t size() const { return m_rows.size(); }
    // Takes back the rows parked after the first `count`.
    void truncate(std::size_t count);

    void savepoint(const QString &name);
    void release(const QString &name);
    void rollbackTo(const QString &name);
    // The transaction ended without its rows (ROLLBACK).
    void clear();

    // The parked rows as entries, in order; the parking is empty afterwards.
    QList<Entry> takeEntries();

private:
    std::vector<Row> m_rows;
    QList<std::pair<QString, std::size_t>> m_savepoints; // name, rows parked before it
    // The most recent savepoint of that name (SQLite matches names without case).
    qsizetype findSavepoint(const QString &name) const;
};
