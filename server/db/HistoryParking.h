#pragma once
// The rows a server transaction changed, waiting in memory for their history entries
// until the transaction seals them just before it commits (SqliteConnection). They
// follow the transaction: a statement taken back, a ROLLBACK TO a savepoint and a
// ROLLBACK take their rows back, a RELEASE keeps them.
//
// Consecutive rows of one author, table, invoice and action go into one entry as they
// arrive, their changes written straight into the entry's text, so that a row costs
// an append and no allocation of its own.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

class HistoryParking {
public:
    // What one entry holds, in the shape of a row of the history table: a lone row's
    // key and changes ([[column, before, after], ...]) as they are; several rows'
    // changes as [{"key": row key, "changes": [...]}, ...] and no key of the entry's own.
    struct Entry {
        QByteArray at;
        std::optional<QByteArray> username, address;
        QByteArray tablename;
        std::optional<QByteArray> rowkey, xsdid;
        QByteArray action;
        QByteArrayView changes; // valid while the entry is being sealed
    };
    // Who changed a row, and when.
    struct Author {
        QByteArray at;
        std::optional<QByteArray> username, address;
    };

    // Parks one row: its table, action, invoice (none for master data), key and its
    // changes text. `changes` is the row's [[column, before, after], ...].
    void park(const Author &author, const QByteArray &table, const QByteArray &action,
              std::optional<QByteArrayView> xsdid, std::optional<QByteArrayView> key, QByteArrayView changes);
    bool empty() const { return m_rows == 0; }
    std::size_t size() const { return m_rows; }
    // Takes back the rows parked after the first `count`.
    void truncate(std::size_t count);

    void savepoint(const QString &name);
    void release(const QString &name);
    void rollbackTo(const QString &name);
    // The transaction ended without its rows (ROLLBACK).
    void clear();

    // Hands the parked rows as entries, in order, to `seal`; the parking is empty
    // afterwards, whatever `seal` throws, and keeps its room for the next transaction
    // (an entry of many rows is large, and fresh memory costs its page faults again).
    template <typename Seal>
    void sealEntries(Seal &&seal)
    {
        struct Emptied {
            HistoryParking *parking;
            ~Emptied() { parking->clear(); }
        } emptied{this};
        for (Open &open : m_entries)
            seal(entryOf(open));
    }

private:
    struct Open {
        Entry head;                        // changes unused until taken
        QByteArray rows;                   // "[{"key":...,"changes":...},{...}" without its closing bracket
        std::vector<qsizetype> rowEnds;    // where each row's text ends in `rows`
        qsizetype firstChangesBegin = 0;   // the first row's changes within `rows`
        qsizetype firstChangesEnd = 0;
    };
    Entry entryOf(Open &open);
    std::vector<Open> m_entries;
    std::vector<QByteArray> m_room; // emptied texts of entries, with their room
    std::size_t m_rows = 0;
    QList<std::pair<QString, std::size_t>> m_savepoints; // name, rows parked before it
    // The most recent savepoint of that name (SQLite matches names without case).
    qsizetype findSavepoint(const QString &name) const;
};
