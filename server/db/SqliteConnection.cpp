#define SQLITE_ENABLE_PREUPDATE_HOOK
#include "SqliteConnection.h"
#include "SqliteHistoryCapture.h"
#include "SqliteHistoryText.h"
#include "AuditRules.h"
#include "HistoryChain.h"
#include "OperatorText.h"
#include "SqliteAccess.h"
#include "WriteGate.h"

#include <QFileInfo>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <thread>

// Long enough to sit out another connection's write transaction of one request.
static constexpr int kBusyTimeoutMs = 10000;
// The progress handler runs after this many virtual machine steps: often enough to
// stop within milliseconds, rarely enough to cost nothing measurable.
static constexpr int kProgressSteps = 1000;
// Savepoint names are the callers' choice; past this many distinct texts a statement
// is compiled for each use rather than kept.
static constexpr qsizetype kMaxCachedStatements = 32;

SqliteConnection::SqliteConnection(const QString &path)
{
    const QString context = QStringLiteral("无法打开数据库 %1").arg(path);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const DatabaseError e = sqliteError(m_db, rc, SqlitePhase::Run, {}, context);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw e;
    }
    try {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // Command texts come from clients: a statement of more markers than any
        // statement needs is refused while it is compiled, before costing more.
        sqlite3_limit(m_db, SQLITE_LIMIT_VARIABLE_NUMBER, 999);
        // No value a statement makes may grow beyond what an answer can carry; the
        // columns here hold short texts and numbers.
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
        // Reads the file for the first time: a file that is not a database fails here.
        switchToWal();
        execInternal("PRAGMA foreign_keys=OFF;");
        useOwnLogSync();
    } catch (const DatabaseError &e) {
        const DatabaseError withContext(context + QStringLiteral("：") + e.message(), e.kind(), e.cause());
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw withContext;
    }
    registerChangeFunctions();
    sqlite3_commit_hook(m_db, &SqliteConnection::onCommit, this);
    sqlite3_rollback_hook(m_db, &SqliteConnection::onRollback, this);
    sqlite3_set_authorizer(m_db, &SqliteConnection::authorize, this);
    sqlite3_progress_handler(m_db, kProgressSteps, &SqliteConnection::progress, this);
    // Empty for an in-memory or temporary database: nobody else can write to it.
    const char *file = sqlite3_db_filename(m_db, "main");
    if (file && *file) {
        const QString name = QString::fromUtf8(file);
        const QString canonical = QFileInfo(name).canonicalFilePath();
        m_gate = WriteGate::forFile(canonical.isEmpty() ? name : canonical);
    }
}

// Turning a new file to WAL needs the file to itself. When several connections open
// a new file at once, SQLite answers busy here without waiting in its busy handler
// (waiting could deadlock two upgrading readers), so the wait is ours.
void SqliteConnection::switchToWal()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (auto pause = std::chrono::milliseconds(1);; pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
        try {
            execInternal("PRAGMA journal_mode=WAL;");
            return;
        } catch (const DatabaseError &e) {
            if (e.kind() != DatabaseError::Kind::Busy || std::chrono::steady_clock::now() + pause > deadline)
                throw;
        }
        std::this_thread::sleep_for(pause);
    }
}

SqliteConnection::~SqliteConnection()
{
    for (sqlite3_stmt *stmt : std::as_const(m_cached))
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close_v2(m_db);
    // Closing rolled back whatever was open.
    releaseWriteGate();
}

void SqliteConnection::runCached(const QByteArray &sql)
{
    InternalScope internal(*this);
    clearDenial();
    sqlite3_stmt *stmt = m_cached.value(sql);
    const bool keep = stmt || m_cached.size() < kMaxCachedStatements;
    if (!stmt) {
        const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(stmt);
            throw error(rc, SqlitePhase::Run);
        }
        if (keep)
            m_cached.insert(sql, stmt);
    }
    auto done = [&] {
        if (keep)
            sqlite3_reset(stmt);
        else
            sqlite3_finalize(stmt);
    };
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        done();
        syncCommitted();
        return;
    }
    const DatabaseError failure = error(rc, SqlitePhase::Run);
    done();
    throw failure;
}

void SqliteConnection::beginWrite()
{
    // A connection that still holds the gate is inside a transaction of its own (which
    // BEGIN refuses), and keeps the gate for it.
    const bool takesGate = !holdsWriteGate();
    acquireWriteGate();
    try {
        runCached(QByteArrayLiteral("BEGIN IMMEDIATE"));
    } catch (...) {
        if (takesGate)
            releaseWriteGate();
        throw;
    }
}

void SqliteConnection::commitWrite()
{
    try {
        // The entries of the rows this transaction changed go in with it.
        sealHistory();
        runCached(QByteArrayLiteral("COMMIT"));
    } catch (...) {
        // A failed COMMIT may leave the transaction open (the caller then rolls back)
        // or may have ended it.
        releaseWriteGateIfIdle();
        throw;
    }
    releaseWriteGate();
    // The next writer goes ahead while this commit's log reaches the disk.
    syncCommitted();
}

void SqliteConnection::rollbackWrite()
{
    // Whatever happens here, the gate is given back: a writer that could not roll back
    // must not stop every other writer of the process.
    if (!sqlite3_get_autocommit(m_db)) {
        try {
            runCached(QByteArrayLiteral("ROLLBACK"));
        } catch (...) {
            releaseWriteGate();
            throw;
        }
    }
    releaseWriteGate();
}

bool SqliteConnection::writesNeedOwnTransaction() const
{
    return m_changeTriggers && sqlite3_get_autocommit(m_db);
}

void SqliteConnection::acquireWriteGate()
{
    if (!m_gate || m_holdsGate)
        return;
    switch (m_gate->acquire(std::chrono::milliseconds(kBusyTimeoutMs))) {
    case WriteGate::Outcome::Acquired:
        m_holdsGate = true;
        return;
    case WriteGate::Outcome::TimedOut:
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY)), DatabaseError::Kind::Busy,
                            DatabaseError::Cause::Busy);
    case WriteGate::Outcome::HeldByThisThread:
        throw DatabaseError(QString::fromUtf8(sqlite3_errstr(SQLITE_BUSY))
                                + QStringLiteral("（本线程的另一个连接正在写入此数据库）"),
                            DatabaseError::Kind::Busy, DatabaseError::Cause::Busy);
    }
}

void SqliteConnection::releaseWriteGate()
{
    if (!m_holdsGate)
        return;
    m_holdsGate = false;
    m_gate->release();
}

void SqliteConnection::releaseWriteGateIfIdle()
{
    if (m_holdsGate && sqlite3_get_autocommit(m_db))
        releaseWriteGate();
}

void SqliteConnection::execInternal(const char *sql)
{
    InternalScope internal(*this);
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc, SqlitePhase::Run);
    syncCommitted();
}

void SqliteConnection::inOwnWriteTransaction(const std::function<void()> &work)
{
    execInternal("BEGIN IMMEDIATE");
    try {
        work();
        sealHistory();
        execInternal("COMMIT");
    } catch (...) {
        InternalScope internal(*this);
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteConnection::useOwnLogSync()
{
    // Only a WAL file can wait for its sync: in WAL mode with synchronous=NORMAL a
    // commit is written but not synced, checkpoints still sync, and the file stays
    // consistent whatever happens; syncCommitted() supplies the commit's own sync.
    sqlite3_stmt *stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK
        && sqlite3_step(stmt) == SQLITE_ROW)
        wal = qstricmp(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "wal") == 0;
    sqlite3_finalize(stmt);
    if (!wal)
        return;
    execInternal("PRAGMA synchronous=NORMAL");
    m_syncsOwnLog = true;
}

int SqliteConnection::onCommit(void *self)
{
    auto *c = static_cast<SqliteConnection *>(self);
    // Rows whose entries were not sealed would leave their transaction without them:
    // such a commit becomes a rollback (a fault of ours, never of the client).
    if (!c->m_parking.empty() || c->m_historyFault) {
        qCCritical(lcDatabase) << "commit refused: history rows not sealed";
        return 1;
    }
    if (c->m_syncsOwnLog)
        c->m_commitUnsynced = true;
    return 0; // the commit goes ahead
}

void SqliteConnection::onRollback(void *self)
{
    auto *c = static_cast<SqliteConnection *>(self);
    c->m_parking.clear();
    c->m_historyFault = false;
}

void SqliteConnection::onPreupdate(void *self, sqlite3 *, int op, const char *database, const char *table,
                                   long long, long long)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (c->m_change.copying)
        return; // data stored as it is has no history
    try {
        if (sqlite3_preupdate_blobwrite(c->m_db) >= 0) {
            c->m_historyFault = true; // a write the hook cannot show as a row
            return;
        }
        c->m_author.at = sqlitehistory::nowText();
        c->m_capture->capture(c->m_parking, c->m_author, op, database, table);
    } catch (...) {
        // The row's change goes ahead (a hook cannot stop it); its transaction may not
        // commit without its entry.
        c->m_historyFault = true;
    }
}

void SqliteConnection::syncCommitted()
{
    if (!m_commitUnsynced || m_holdsGate || !m_syncsOwnLog)
        return;
    m_commitUnsynced = false;
    sqlite3_file *log = nullptr;
    int rc = sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log);
    if (rc == SQLITE_OK && log && log->pMethods)
        rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
    else if (rc == SQLITE_OK)
        rc = SQLITE_IOERR_FSYNC; // committed in WAL mode, yet no log to sync
    if (rc != SQLITE_OK)
        throw DatabaseError(QStringLiteral("已提交的数据未能写入磁盘：%1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
}

void SqliteConnection::beginStep(std::chrono::nanoseconds used)
{
    m_stopped = Stop::None;
    m_stepStart = std::chrono::steady_clock::now();
    m_deadline = m_timeLimit.count() > 0 ? m_stepStart + (m_timeLimit - used)
                                         : std::chrono::steady_clock::time_point::max();
}

std::chrono::nanoseconds SqliteConnection::endStep()
{
    m_deadline = std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() - m_stepStart;
}

int SqliteConnection::progress(void *self)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (c->m_internal > 0)
        return 0;
    if (c->m_interrupted.load(std::memory_order_relaxed)) {
        c->m_stopped = Stop::Interrupted;
        return 1;
    }
    if (c->m_deadline != std::chrono::steady_clock::time_point::max()
        && std::chrono::steady_clock::now() >= c->m_deadline) {
        c->m_stopped = Stop::TimeLimit;
        return 1;
    }
    return 0;
}

DatabaseError SqliteConnection::error(int rc, SqlitePhase phase, const QString &context) const
{
    if ((rc & 0xff) == SQLITE_INTERRUPT && m_stopped == Stop::TimeLimit)
        return timedOutError(m_timeLimit);
    if ((rc & 0xff) == SQLITE_TOOBIG)
        return valueTooLargeError();
    if ((rc & 0xff) == SQLITE_INTERRUPT && m_stopped == Stop::Interrupted)
        return interruptedError();
    return sqliteError(m_db, rc, phase, m_denial, context);
}

int SqliteConnection::authorize(void *self, int action, const char *arg1, const char *arg2,
                                const char *, const char *source)
{
    auto *c = static_cast<SqliteConnection *>(self);
    if (c->m_internal > 0)
        return SQLITE_OK;
    const std::optional<QString> denial = accessDenial(c->m_policy, action, arg1, arg2, source);
    if (!denial)
        return SQLITE_OK;
    if (c->m_denial.isEmpty())
        c->m_denial = *denial;
    return SQLITE_DENY;
}

namespace {

void contextFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    auto *self = static_cast<SqliteConnection *>(sqlite3_user_data(context));
    const char *name = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (!name) {
        sqlite3_result_null(context);
        return;
    }
    self->changeContextValue(context, QByteArrayView(name));
}


} // namespace

void SqliteConnection::changeContextValue(sqlite3_context *context, QByteArrayView name)
{
    auto text = [&](const QByteArray &value) {
        if (value.isEmpty())
            sqlite3_result_null(context);
        else
            sqlite3_result_text(context, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    };
    if (name == "operator")
        text(m_change.operatorName);
    else if (name == "address")
        text(m_change.address);
    else if (name == "auditing")
        sqlite3_result_int(context, m_change.auditing);
    else if (name == "delete_audited")
        sqlite3_result_int(context, m_change.deleteAudited);
    else if (name == "copying")
        sqlite3_result_int(context, m_change.copying);
    else
        sqlite3_result_null(context);
}

void SqliteConnection::registerChangeFunctions()
{
    int rc = sqlite3_create_function_v2(m_db, "brontide_context", 1, SQLITE_UTF8, this, &contextFunction, nullptr,
                                        nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlitehistory::registerFunctions(m_db);
    if (rc != SQLITE_OK)
        throw error(rc, SqlitePhase::Run);
}

sqlite3_stmt *SqliteConnection::cachedStatement(const QByteArray &sql)
{
    sqlite3_stmt *stmt = m_cached.value(sql);
    if (stmt)
        return stmt;
    const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw error(rc, SqlitePhase::Run);
    }
    m_cached.insert(sql, stmt);
    return stmt;
}

void SqliteConnection::sealHistory()
{
    if (m_historyFault)
        throw DatabaseError(QStringLiteral("修改记录未能完整记下，事务未提交"));
    if (m_parking.empty())
        return;
    InternalScope internal(*this);
    sqlite3_stmt *last = cachedStatement("SELECT seq, hash FROM main.brontide_history ORDER BY seq DESC LIMIT 1");
    qint64 seq = 0;
    QByteArray previous;
    const int rc = sqlite3_step(last);
    if (rc == SQLITE_ROW) {
        seq = sqlite3_column_int64(last, 0);
        previous = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(last, 1)), sqlite3_column_bytes(last, 1));
    }
    sqlite3_reset(last);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw error(rc, SqlitePhase::Run);
    sqlite3_stmt *insert = cachedStatement(
        "INSERT INTO main.brontide_history (seq, at, username, address, tablename, rowkey, xsdid, action, changes, "
        "hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    m_parking.sealEntries([&](const HistoryParking::Entry &entry) {
        ++seq;
        history::EntryDigest digest(previous);
        digest.add(QByteArray::number(seq));
        sqlite3_bind_int64(insert, 1, seq);
        int column = 2;
        auto field = [&](std::optional<QByteArrayView> value) {
            if (value) {
                digest.add(*value);
                sqlite3_bind_text(insert, column, value->data(), int(value->size()), SQLITE_STATIC);
            } else {
                digest.addNull();
                sqlite3_bind_null(insert, column);
            }
            ++column;
        };
        auto view = [](const std::optional<QByteArray> &value) {
            return value ? std::optional<QByteArrayView>(*value) : std::nullopt;
        };
        field(entry.at);
        field(view(entry.username));
        field(view(entry.address));
        field(entry.tablename);
        field(view(entry.rowkey));
        field(view(entry.xsdid));
        field(entry.action);
        field(entry.changes);
        previous = digest.hex();
        sqlite3_bind_text(insert, 10, previous.constData(), int(previous.size()), SQLITE_STATIC);
        const int stepped = sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        if (stepped != SQLITE_DONE)
            throw error(stepped, SqlitePhase::Run);
    });
}

void SqliteConnection::setChangeAuthor(const QString &operatorName, const QString &address)
{
    m_change.operatorName = operatorName.toUtf8();
    m_change.address = address.toUtf8();
    auto optionalText = [](const QByteArray &value) {
        return value.isEmpty() ? std::nullopt : std::optional<QByteArray>(value);
    };
    m_author.username = optionalText(m_change.operatorName);
    m_author.address = optionalText(m_change.address);
}

void SqliteConnection::setChangeRule(ChangeRule rule, bool on)
{
    switch (rule) {
    case ChangeRule::Auditing: m_change.auditing = on; return;
    case ChangeRule::DeleteAudited: m_change.deleteAudited = on; return;
    case ChangeRule::Copying:
        m_change.copying = on;
        // Copying writes many rows in one transaction and statements of many rows:
        // each statement's undo journal would go to a temporary file (a million small
        // writes for 100,000 demo invoices), and the index pages would be spilled to the
        // log again and again from the default 2 MB cache. In memory instead, the cache
        // up to 512 MiB, taken only as used.
        applyTemporaryStorage();
        execInternal(on ? "PRAGMA cache_size=-524288" : "PRAGMA cache_size=-2000");
        return;
    }
}

void SqliteConnection::keepTemporaryInMemory(bool on)
{
    m_temporaryInMemory = on;
    applyTemporaryStorage();
}

void SqliteConnection::applyTemporaryStorage()
{
    const bool memory = m_temporaryInMemory || m_change.copying;
    if (memory == m_temporaryStorageIsMemory)
        return;
    execInternal(memory ? "PRAGMA temp_store=MEMORY" : "PRAGMA temp_store=DEFAULT");
    m_temporaryStorageIsMemory = memory;
    // Moving the temporary storage drops every TEMP object, the rules' triggers with
    // them: they are made anew, or the connection would write without its rules.
    if (m_changeTriggers)
        execInternal(auditrules::sqliteConnectionTriggers());
}

void SqliteConnection::makeChangeTriggers()
{
    if (m_changeTriggers)
        return;
    InternalScope internal(*this);
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'brontide_history'",
                                -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw error(rc, SqlitePhase::Run);
    rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_DONE)
        return;
    if (rc != SQLITE_ROW)
        throw error(rc, SqlitePhase::Run);
    execInternal(auditrules::sqliteConnectionTriggers());
    if (auditrules::sqliteHistoryOn()) {
        m_capture = std::make_unique<SqliteHistoryCapture>(m_db);
        sqlite3_preupdate_hook(m_db, &SqliteConnection::onPreupdate, this);
    }
    m_changeTriggers = true;
}
