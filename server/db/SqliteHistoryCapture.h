#pragma once
// Takes the history's rows on SQLite from the connection's pre-update hook: every row
// that a statement, or a trigger it fires, is about to insert, change or delete in a
// tracked table (AuditRules.h) is parked with its changed columns before and after
// (HistoryParking.h), until the transaction seals it. A hook costs a fraction of a
// trigger's program per row and sees the same rows.
#include "HistoryParking.h"

#include <QByteArray>
#include <QByteArrayView>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_value;

class SqliteHistoryCapture {
public:
    // Reads where the tracked tables' columns lie on `db`, whose schema is final.
    // Throws DatabaseError when a tracked column is missing.
    explicit SqliteHistoryCapture(sqlite3 *db);

    // One row change as the hook reports it (op SQLITE_INSERT, SQLITE_UPDATE or
    // SQLITE_DELETE, on `table` of `database`): parked when the table is tracked and a
    // column changes. Throws only when memory runs out.
    void capture(HistoryParking &parking, const HistoryParking::Author &author, int op, const char *database,
                 const char *table);

private:
    struct Table {
        QByteArray name;
        std::vector<int> positions;       // each tracked column's place in the table
        std::vector<QByteArray> quotedNames; // and its name as a JSON string
        std::vector<QByteArrayView> names;   // views of quotedNames
        std::vector<int> keyColumns;       // indexes into `positions`
        int invoiceColumn = -1;            // the index of xsdid, for an invoice's rows
        int auditColumn = -1;              // the index of ischeck: its change is an audit
    };
    const Table *find(const char *database, const char *table);
    QByteArray action(const Table &table, int op) const;

    sqlite3 *m_db;
    std::vector<Table> m_tables;
    // Scratch of the row being captured, kept to spare allocations.
    std::vector<sqlite3_value *> m_before, m_after;
    QByteArray m_changes;
    std::string m_key;
    const Table *m_last = nullptr;
};
