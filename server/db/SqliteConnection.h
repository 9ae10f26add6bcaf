#pragma once
// One open SQLite handle and the state its authorizer works from. Shared (through
// shared_ptr) by the database object and every statement prepared on it, so the
// handle is closed only after the last statement is finalized. One thread at a time.
#include "Database.h"
#include "HistoryParking.h"
#include "SqliteError.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;
class WriteGate;
class SqliteHistoryCapture;

class SqliteConnection {
public:
    // Opens or creates the file: WAL journal, busy timeout, no foreign keys, the
    // authorizer installed. Throws DatabaseError.
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    sqlite3 *handle() const { return m_db; }

    AccessPolicy policy() const { return m_policy; }
    void setPolicy(AccessPolicy policy) { m_policy = policy; }

    // While one lives, the authorizer lets everything through: for the backend's own
    // statements (transaction control, schema), never for text from outside.
    class InternalScope {
    public:
        explicit InternalScope(SqliteConnection &c) : m_c(c) { ++m_c.m_internal; }
        ~InternalScope() { --m_c.m_internal; }
        InternalScope(const InternalScope &) = delete;
        InternalScope &operator=(const InternalScope &) = delete;

    private:
        SqliteConnection &m_c;
    };

    // Runs trusted statement text of our own (may hold several statements).
    void execInternal(const char *sql);
    // Runs `work` (statements of the server's own) in a write transaction of its own,
    // BEGIN IMMEDIATE to COMMIT; rolls back and rethrows when anything fails.
    void inOwnWriteTransaction(const std::function<void()> &work);
    // Runs one trusted statement of our own (transaction control, savepoints), compiled
    // on first use and kept for the connection's life. Throws DatabaseError.
    void runCached(const QByteArray &sql);

    // A write transaction as Database::begin/commit/rollback run it (SqliteDatabase.h):
    // the write gate, BEGIN IMMEDIATE; the history sealed, COMMIT, the gate given back
    // and the log synced; ROLLBACK, the gate given back whatever happens.
    void beginWrite();
    void commitWrite();
    void rollbackWrite();
    // A statement that writes the tracked tables outside a transaction must run in one
    // of its own, for its rows' history entries go in with it (sealHistory).
    bool writesNeedOwnTransaction() const;

    // The in-process write gate of the file (WriteGate.h); an in-memory database has
    // none, and then these do nothing. acquireWriteGate() waits up to the busy timeout
    // and throws DatabaseError (Busy) when the gate stays taken, at once when another
    // connection of this thread holds it (waiting could never end).
    void acquireWriteGate();
    void releaseWriteGate();
    bool holdsWriteGate() const { return m_holdsGate; }
    // Gives the gate back when no transaction is open any more: statement text or
    // SQLite itself may end a transaction that begin() started.
    void releaseWriteGateIfIdle();

    // Commits write their log without waiting for the disk (so the next writer need
    // not wait for it either); before anything that a commit made is reported, the
    // log is synced here, outside the gate, where the syncs of writers that finished
    // together share the disk's time. Does nothing while this connection holds the
    // gate or when nothing was committed since the last sync. Throws DatabaseError
    // when the disk refuses: the commit is then not known to be stored.
    void syncCommitted();

    // Statements of clients stop after running this long in total (0: never); the
    // backend's own statements under an InternalScope are never stopped.
    void setStatementTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // Any thread: the statement running now stops at its next check, and so does
    // every later one (see Database::interrupt).
    void interrupt() { m_interrupted.store(true, std::memory_order_relaxed); }
    // Around each step of a statement that has already run `used`: the step may run
    // for what the limit leaves; endStep() returns the time the step took.
    void beginStep(std::chrono::nanoseconds used);
    std::chrono::nanoseconds endStep();

    // The authorizer keeps the first reason it refused something since the last
    // clearDenial(); errors of kind Denied carry it.
    void clearDenial() { m_denial.clear(); }

    // What the triggers of the rules ask through brontide_context():
    // 'operator', 'address' (text or NULL), 'auditing', 'delete_audited', 'copying'
    // (1 or 0). See AuditRules.h.
    void setChangeAuthor(const QString &operatorName, const QString &address);
    void setChangeRule(ChangeRule rule, bool on);
    // Keeps the connection's temporary storage (statement and savepoint undo) in
    // memory rather than in files; copying keeps it there too while it lasts.
    void keepTemporaryInMemory(bool on);
    // Makes the connection's own triggers of the rules and its hook of the history,
    // once the file has the history table (a file of an older schema is migrated first).
    void makeChangeTriggers();
    // Answers brontide_context(name) (for the function only).
    void changeContextValue(sqlite3_context *context, QByteArrayView name);
    // Writes the history entries of the rows this transaction changed (they wait in
    // HistoryParking.h): numbered after the last entry and chained, consecutive rows
    // of one author, table, invoice and action in one entry. Runs
    // inside the transaction, just before its COMMIT; a commit with rows not sealed is
    // refused. Throws DatabaseError.
    void sealHistory();
    // The parked rows follow the transaction: a statement taken back (rows parked since
    // it began), a savepoint's ROLLBACK TO, RELEASE.
    std::size_t parkedRows() const { return m_parking.size(); }
    void dropParkedAfter(std::size_t count) { m_parking.truncate(count); }
    void noteSavepoint(const QString &name) { m_parking.savepoint(name); }
    void noteRelease(const QString &name) { m_parking.release(name); }
    void noteRollbackTo(const QString &name) { m_parking.rollbackTo(name); }

    // The error for result code rc, with the recorded denial reason.
    DatabaseError error(int rc, SqlitePhase phase, const QString &context = {}) const;

private:
    static int authorize(void *self, int action, const char *arg1, const char *arg2,
                         const char *database, const char *trigger);
    static int progress(void *self);
    void registerChangeFunctions();

    struct ChangeContext {
        QByteArray operatorName; // UTF-8; empty: NULL
        QByteArray address;
        bool auditing = false;
        bool deleteAudited = true;
        bool copying = false;
    } m_change;
    bool m_changeTriggers = false;
    bool m_temporaryInMemory = false;        // asked for by keepTemporaryInMemory()
    bool m_temporaryStorageIsMemory = false; // as the connection has it now
    void applyTemporaryStorage();

    enum class Stop { None, TimeLimit, Interrupted };

    sqlite3 *m_db = nullptr;
    std::shared_ptr<WriteGate> m_gate;
    bool m_holdsGate = false;
    bool m_syncsOwnLog = false;    // commits leave the sync of the log to syncCommitted()
    bool m_commitUnsynced = false; // a transaction committed since the last sync
    static int onCommit(void *self);
    static void onRollback(void *self);
    static void onPreupdate(void *self, sqlite3 *db, int op, const char *database, const char *table,
                            long long oldRowid, long long newRowid);
    // The rows of this connection's transaction waiting for their entries, taken by
    // the pre-update hook (none while the history is off).
    HistoryParking m_parking;
    std::unique_ptr<SqliteHistoryCapture> m_capture;
    HistoryParking::Author m_author;
    // A row of this transaction that the history could not take: it may not commit.
    bool m_historyFault = false;
    // A statement of our own, compiled on first use and kept (the caller resets it).
    sqlite3_stmt *cachedStatement(const QByteArray &sql);
    // In WAL mode: commits stop syncing the log themselves (see syncCommitted).
    void useOwnLogSync();
    void switchToWal();
    QHash<QByteArray, sqlite3_stmt *> m_cached;
    AccessPolicy m_policy = AccessPolicy::Unrestricted;
    int m_internal = 0;
    QString m_denial;
    std::chrono::milliseconds m_timeLimit{0};
    std::chrono::steady_clock::time_point m_stepStart;
    std::chrono::steady_clock::time_point m_deadline = std::chrono::steady_clock::time_point::max();
    std::atomic_bool m_interrupted{false};
    Stop m_stopped = Stop::None; // why the last SQLITE_INTERRUPT came
};
