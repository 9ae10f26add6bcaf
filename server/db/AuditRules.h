#pragma once
// Audited invoices and the change history, kept by the database in the transaction of
// every change, whoever makes it (a save, a command text, the audit itself):
// - an audited invoice (xsdtb.ischeck true) is locked: its header and lines can be
//   neither inserted, changed nor deleted ("此单据已审核，不能编辑"); deleting the
//   whole invoice stays allowed unless the server's setting forbids it ("此单据已审核，
//   不能删除"). A header goes before its lines, so a cascade finds them unlocked;
// - ischeck and shrname are written only while the connection audits (the audit
//   method); any other change or new invoice that sets them is refused;
// - every inserted, changed or deleted row of chfl, ch, kh, ywy, xsdtb and xsdzb is
//   recorded in brontide_history: server time, operator and client address (what the
//   connection was told, ChangeRule), table, key, invoice number, action, and the
//   changed columns before and after (all columns of a deleted row, the set ones of a
//   new row) as a JSON array of [column, before, after] texts. An entry holds one row;
//   on SQLite the rows one server transaction changes in one table of one invoice (or
//   of master data), by one action, one after another, share one entry, whose changes
//   are [{"key": row key, "changes": [...]}, ...] and whose own key is empty;
// - each entry's hash chains over the previous entry's hash and its own content
//   (HistoryChain.h); the entries are numbered 1, 2, ... in chain order.
// Clients read the history through the view vhistory only, one row per column.
//
// SQLite: the history table and view are part of the file (schema steps 3, 4); the rules
// are temporary triggers that every connection of this program makes for itself, since
// they ask the connection who writes (a function it registers), and the history is
// taken by the connection's pre-update hook, which sees every row change of every
// statement and trigger before it happens (SqliteConnection).
// PostgreSQL: the triggers belong to the schema and read the session's settings
// brontide.*, which client texts can neither SET nor set_config; the history is the
// owner's, written by SECURITY DEFINER functions, and numbered and chained when the
// transaction commits, under one lock, so that several servers keep one chain.
#include <QList>
#include <QString>

namespace auditrules {

// A table whose changes the history keeps: its columns in order; its key, as SQL (R
// stands for NEW or OLD) and as the columns it joins with '/' (a NULL read as empty
// when there are several); and whether its rows belong to an invoice (by xsdid).
struct TrackedTable {
    const char *table;
    QList<const char *> columns;
    const char *key;
    QList<int> keyColumns;
    bool invoice;
};
const QList<TrackedTable> &trackedTables();

inline constexpr const char *kAuditedLocked = "此单据已审核，不能编辑";
inline constexpr const char *kAuditedNoDelete = "此单据已审核，不能删除";
inline constexpr const char *kAuditFieldsOnly = "审核人和审核标志只能通过“审核”或“弃审”改变";

// Schema step 3 in each backend's SQL (runs once, in the migration's transaction).
const char *sqliteStep();
const char *postgresqlStep();
// Schema step 4: the view vhistory reads entries of one row and of several rows.
const char *sqliteStep4();
const char *postgresqlStep4();

// The temporary triggers of the rules, which one SQLite connection makes for itself
// once the history table exists; they call brontide_context().
const char *sqliteConnectionTriggers();

// For benchmarks that weigh what the history costs, and nothing else: SQLite
// connections opened while it is off keep the rules but no history. Nothing in the
// programs turns it off.
void setSqliteHistoryForBenchmarks(bool on);
bool sqliteHistoryOn();

} // namespace auditrules
