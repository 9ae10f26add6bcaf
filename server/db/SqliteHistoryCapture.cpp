/*
 * Turns row changes reported by SQLite's pre-update hook into parked history rows. The constructor
 * resolves the tracked columns to their places in each table once; capture() then fetches the old
 * and new values by those places, writes the changed ones as JSON, and parks them with the action,
 * invoice and key. The value vectors are scratch shared between capture() and action(), so one
 * object serves one row at a time. The macro must stand before sqlite3.h, which declares the
 * pre-update functions only when it is defined.
 */
#define SQLITE_ENABLE_PREUPDATE_HOOK
#include "SqliteHistoryCapture.h"
#include "AuditRules.h"
#include "Database.h"
#include "SqliteHistoryText.h"

#include <sqlite3.h>

#include <cstring>

namespace {
// Whether an ischeck value means audited, as the rules read it in SQL: not NULL, not
// zero, and no text of false (the column's numeric affinity has made '0' a number).
bool audited(sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return false;
    case SQLITE_INTEGER: return sqlite3_value_int64(value) != 0;
    case SQLITE_FLOAT: return sqlite3_value_double(value) != 0.0;
    case SQLITE_TEXT: {
        const QByteArrayView text = sqlitehistory::valueText(value);
        return text != "false" && text != "f" && !text.isEmpty();
    }
    // What is left is a blob, which counts as audited whatever its bytes.
    default: return true;
    }
}

} // namespace

SqliteHistoryCapture::SqliteHistoryCapture(sqlite3 *db)
    : m_db(db)
{
    for (const auditrules::TrackedTable &tracked : auditrules::trackedTables()) {
        Table table;
        table.name = tracked.table;
        // A name's index in this list is the column number that the pre-update calls take.
        QList<QByteArray> columns; // the table's columns in order
        sqlite3_stmt *info = nullptr;
        const QByteArray sql = "SELECT name FROM pragma_table_info('" + table.name + "', 'main')";
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &info, nullptr);
        if (rc == SQLITE_OK)
            while ((rc = sqlite3_step(info)) == SQLITE_ROW)
                columns.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(info, 0))));
        sqlite3_finalize(info);
        // One check covers a failed prepare and a failed step. A table that does not exist passes
        // it with no rows and is caught below as a missing column.
        if (rc != SQLITE_DONE)
            throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(db)));
        for (const char *column : tracked.columns) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < columns.size() && at < 0; ++i)
                if (columns.at(i).compare(column, Qt::CaseInsensitive) == 0)
                    at = i;
            if (at < 0)
                throw DatabaseError(QStringLiteral("数据库结构不完整：表 %1 缺少列 %2")
                                        .arg(QString::fromLatin1(table.name), QString::fromLatin1(column)));
            // Taken before the push_back below, so size() is the index this column is about to
            // get: for the third tracked column, 2.
            if (qstrcmp(column, "xsdid") == 0 && tracked.invoice)
                table.invoiceColumn = int(table.positions.size());
            if (qstrcmp(column, "ischeck") == 0)
                table.auditColumn = int(table.positions.size());
            table.positions.push_back(int(at));
            table.quotedNames.push_back(sqlitehistory::jsonString(column));
        }
        table.keyColumns.assign(tracked.keyColumns.begin(), tracked.keyColumns.end());
        // The views point at the bytes held by quotedNames, so they are made once that list is
        // complete and it must not change afterwards. Moving the table into m_tables hands over
        // the same buffers.
        for (const QByteArray &name : table.quotedNames)
            table.names.emplace_back(name);
        m_tables.push_back(std::move(table));
    }
}

const SqliteHistoryCapture::Table *SqliteHistoryCapture::find(const char *database, const char *table)
{
    // A table of the same name in another schema, such as temp, is not tracked.
    if (std::strcmp(database, "main") != 0)
        return nullptr;
    // Rows come table by table: the last table found is the likely one.
    if (m_last && sqlite3_stricmp(m_last->name.constData(), table) == 0)
        return m_last;
    // The pointer kept in m_last stays good because m_tables is filled in the constructor only.
    for (const Table &t : m_tables)
        if (sqlite3_stricmp(t.name.constData(), table) == 0)
            return m_last = &t;
    return nullptr;
}

QByteArray SqliteHistoryCapture::action(const Table &table, int op) const
{
    static const QByteArray inserted = QByteArrayLiteral("新增");
    static const QByteArray deleted = QByteArrayLiteral("删除");
    static const QByteArray changed = QByteArrayLiteral("修改");
    static const QByteArray audit = QByteArrayLiteral("审核");
    static const QByteArray unaudit = QByteArrayLiteral("弃审");
    if (op == SQLITE_INSERT)
        return inserted;
    if (op == SQLITE_DELETE)
        return deleted;
    // A changed ischeck decides the action even when other columns changed in the same update. The
    // new value picks the direction: 0 to 1 is 审核, 1 to NULL is 弃审. Reads the scratch values, so
    // capture() must have filled them for this row.
    if (table.auditColumn >= 0) {
        const auto ischeck = std::size_t(table.auditColumn);
        if (sqlitehistory::valuesDiffer(m_before[ischeck], m_after[ischeck]))
            return audited(m_after[ischeck]) ? audit : unaudit;
    }
    return changed;
}

void SqliteHistoryCapture::capture(HistoryParking &parking, const HistoryParking::Author &author, int op,
                                   const char *database, const char *tableName)
{
    const Table *found = find(database, tableName);
    if (!found)
        return;
    const Table &table = *found;
    const std::size_t columns = table.positions.size();
    // Cleared for each row: an insert has no old values and a delete no new ones, and the null
    // pointers left there are read as NULL by the history text. The values fetched below belong to
    // SQLite and last only for the hook call.
    m_before.assign(columns, nullptr);
    m_after.assign(columns, nullptr);
    for (std::size_t i = 0; i < columns; ++i) {
        if (op != SQLITE_INSERT)
            sqlite3_preupdate_old(m_db, table.positions[i], &m_before[i]);
        if (op != SQLITE_DELETE)
            sqlite3_preupdate_new(m_db, table.positions[i], &m_after[i]);
    }
    // The kind decides which columns are kept: 'D' all of them, 'I' those not NULL, 'U' those that
    // differ. An insert whose tracked columns are all NULL therefore leaves no entry.
    const char kind = op == SQLITE_INSERT ? 'I' : op == SQLITE_DELETE ? 'D' : 'U';
    m_changes.resize(0); // keeps its room for the next row
    if (!sqlitehistory::appendChanges(m_changes, kind, int(columns), table.names.data(), m_before.data(),
                                      m_after.data()))
        return; // nothing changed: no entry
    // The key and the invoice are the row's as it stands after the change (before it,
    // for a deleted row).
    const std::vector<sqlite3_value *> &row = op == SQLITE_DELETE ? m_before : m_after;
    // A NULL single-column key stays unset. Several columns are joined with a slash, 7 and 12
    // giving 7/12, and a NULL part adds nothing, giving 7/. The view points into SQLite's value or
    // m_key, so neither may change before park().
    std::optional<QByteArrayView> key;
    if (table.keyColumns.size() == 1) {
        sqlite3_value *value = row[std::size_t(table.keyColumns.front())];
        if (sqlite3_value_type(value) != SQLITE_NULL)
            key = sqlitehistory::valueText(value);
    } else {
        m_key.clear();
        for (std::size_t i = 0; i < table.keyColumns.size(); ++i) {
            if (i > 0)
                m_key += '/';
            const QByteArrayView part = sqlitehistory::valueText(row[std::size_t(table.keyColumns[i])]);
            m_key.append(part.data(), std::size_t(part.size()));
        }
        key = QByteArrayView(m_key.data(), qsizetype(m_key.size()));
    }
    // Stays unset for a table without an invoice column and for a row whose xsdid is NULL.
    std::optional<QByteArrayView> xsdid;
    if (table.invoiceColumn >= 0 && sqlite3_value_type(row[std::size_t(table.invoiceColumn)]) != SQLITE_NULL)
        xsdid = sqlitehistory::valueText(row[std::size_t(table.invoiceColumn)]);
    parking.park(author, table.name, action(table, op), xsdid, key, m_changes);
}
