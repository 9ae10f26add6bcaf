/*
 * Keeps one libpq connection usable for many statements and for the server's own commands. exec(),
 * query() and prepared() go through claim() first, which lets a streaming statement buffer its
 * rest and reopens a lost link; a bad result is then thrown through error(). Prepared statements,
 * the role and the SET values live in the server's session, so reconnect() and
 * discardSessionState() drop what is remembered of the first two and put the settings back with
 * applySessionSettings(). Apart from interrupt(), which touches just a flag and the cancel handle,
 * the methods expect one thread at a time.
 */
#include "PgConnection.h"
#include "OperatorText.h"
#include "PgError.h"
#include "PgRoles.h"
#include "PgStatement.h"
#include "PgTypes.h"

#include <libpq-fe.h>

namespace {

// Past this many distinct texts the prepared statements are dropped and prepared
// again on use, so a client sending endless distinct texts cannot grow the server.
constexpr qsizetype kMaxPrepared = 256;

// Notices (a role granted twice, ...) are the server's chatter, not ours to print.
void ignoreNotice(void *, const char *) {}

// Frees the result on every way out of a scope. In "throw error(result)" the exception is built
// before the guard runs, so the result can still be read for it.
struct ResultGuard {
    PGresult *r;
    ~ResultGuard() { PQclear(r); }
};

// Null stands for "no role to switch to", which useRole() turns into RESET ROLE.
const char *roleName(AccessPolicy policy)
{
    switch (policy) {
    case AccessPolicy::Operator: return pgroles::kOperator;
    case AccessPolicy::BeforeLogin: return pgroles::kLogin;
    case AccessPolicy::Unrestricted: break;
    }
    return nullptr;
}

} // namespace

PgConnection::PgConnection(const QString &uri, int statementTimeoutMs, const QByteArray &loginRole,
                           const QByteArray &searchPath)
    : m_statementTimeoutMs(statementTimeoutMs), m_loginRole(loginRole), m_searchPath(searchPath)
{
    // Must live until the connect call returns, because the value list holds a bare pointer into
    // it.
    const QByteArray dbname = uri.toUtf8();
    // The URI comes after these defaults, so what it says wins over them; the role
    // for client texts comes last and wins over the URI's user.
    const char *keywords[] = {"connect_timeout", "application_name", "client_encoding", "dbname",
                              loginRole.isEmpty() ? nullptr : "user", nullptr};
    // Without a login role the keyword in the "user" slot is null, which ends the list for libpq,
    // so the empty value beside it is not read.
    const char *values[] = {"10", "Brontide", "UTF8", dbname.constData(), loginRole.constData(), nullptr};
    // The 1 makes libpq expand dbname as a URI; with 0 the whole text would be taken for a
    // database name.
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = m_conn ? QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()
                                        : QStringLiteral("内存不足");
        // A failed connection object still has to be finished, and the destructor does not run
        // when a constructor throws. The message was copied first because it lives inside that
        // object.
        PQfinish(m_conn);
        m_conn = nullptr;
        if (!loginRole.isEmpty())
            throw DatabaseError(QStringLiteral("无法以角色 %1 连接数据库服务器（该角色执行客户端的语句）：%2。"
                                               "请确认此角色可以登录，其口令写在服务器用户的 ~/.pgpass 中")
                                    .arg(QString::fromUtf8(loginRole), message),
                                DatabaseError::Kind::Generic, DatabaseError::Cause::Unavailable);
        throw DatabaseError(QStringLiteral("无法连接数据库服务器：%1").arg(message), DatabaseError::Kind::Generic,
                            DatabaseError::Cause::Unavailable);
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    applySessionSettings();
    renewCancel();
}

PgConnection::~PgConnection()
{
    {
        // Waits for an interrupt() that is just using the handle on another thread.
        std::lock_guard lock(m_cancelMutex);
        PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    PQfinish(m_conn);
}

// A cancel handle names one server session, so it is fetched again after each connect or reset;
// the old one would aim at a session that has ended. On the first call the old handle is null,
// which PQfreeCancel accepts.
void PgConnection::renewCancel()
{
    std::lock_guard lock(m_cancelMutex);
    PQfreeCancel(m_cancel);
    m_cancel = PQgetCancel(m_conn);
}

void PgConnection::interrupt()
{
    // The flag goes first: when nothing is running the cancel has no effect, and it is claim()
    // that then stops the next statement.
    m_interrupted.store(true);
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel) {
        char reason[256];
        PQcancel(m_cancel, reason, int(sizeof reason));
    }
}

// Builds one text and sends it in one round trip, such as "...; SET statement_timeout = 60000; SET
// search_path = public". Rule values are joined as they stand because setRuleSettings() stored
// them as finished SQL literals.
void PgConnection::applySessionSettings()
{
    // Rows travel as UTF-8 text; the time limit is the session's, and a client's
    // statement can neither keep a SET nor call set_config (PgRoles). Texts are read
    // with backslashes as plain characters in '...' (PgStatementText).
    QByteArray settings = QByteArrayLiteral("SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; "
                                            "SET standard_conforming_strings = on; SET statement_timeout = ")
                          + QByteArray::number(m_statementTimeoutMs);
    if (!m_searchPath.isEmpty())
        settings += "; SET search_path = " + m_searchPath;
    for (auto it = m_ruleSettings.cbegin(); it != m_ruleSettings.cend(); ++it)
        settings += "; SET brontide." + it.key() + " = " + it.value();
    // exec() calls claim() again, but when reconnect() leads here the link has just been found
    // open, so it is not reopened a second time.
    exec(settings);
    // A new or discarded session is back at its login role, so the next useRole() must send its
    // SET ROLE again.
    m_roleKnown = false;
}

void PgConnection::discardSessionState()
{
    if (PQstatus(m_conn) != CONNECTION_OK)
        return; // a new session starts clean
    // PostgreSQL refuses DISCARD ALL inside a transaction block, so an open one ends first. For
    // the same reason DISCARD ALL is sent alone: several statements in one PQexec count as a
    // block.
    if (inTransaction())
        exec(QByteArrayLiteral("ROLLBACK"));
    // Closes cursors, forgets prepared statements, listens, advisory locks, settings
    // and any role; then the server's own settings come back.
    exec(QByteArrayLiteral("DISCARD ALL"));
    // The server has forgotten these names; a kept entry would make the next use of its text fail.
    m_prepared.clear();
    applySessionSettings();
}

// For COPY IN, ending with a message makes the server fail the COPY; otherwise the data is read
// until PQgetCopyData reports the end or an error. The result that closes the COPY is not fetched
// here.
void PgConnection::abandonCopy(int status)
{
    if (status == PGRES_COPY_IN) {
        PQputCopyEnd(m_conn, "refused");
        return;
    }
    char *buffer = nullptr;
    while (PQgetCopyData(m_conn, &buffer, 0) > 0) {
        PQfreemem(buffer);
        buffer = nullptr;
    }
}

// Rows still to come and prepared names belonged to the old session, so both are dropped before
// the reset. PQreset connects with the parameters of the first connect.
void PgConnection::reconnect()
{
    m_streaming = nullptr;
    m_prepared.clear();
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw DatabaseError(QStringLiteral("数据库服务器连接中断，无法重新连接：%1")
                                .arg(QString::fromUtf8(PQerrorMessage(m_conn)).trimmed()),
                            DatabaseError::Kind::Generic, DatabaseError::Cause::Unavailable);
    applySessionSettings();
    renewCancel();
}

void PgConnection::claim(const PgStatement *next)
{
    // Checked for statements but not for the server's own commands, so a ROLLBACK still runs after
    // an interrupt().
    if (next && m_interrupted.load())
        throw interruptedError();
    // The pointer is cleared before bufferRest(), so a claim() reached from there would not start
    // the buffering again.
    if (m_streaming && m_streaming != next) {
        PgStatement *streaming = m_streaming;
        m_streaming = nullptr;
        streaming->bufferRest();
    }
    if (PQstatus(m_conn) != CONNECTION_OK)
        reconnect();
}

void PgConnection::forgetStreaming(const PgStatement *statement)
{
    if (m_streaming == statement)
        m_streaming = nullptr;
}

// A failed transaction counts, since it still needs a ROLLBACK. So does a command in progress,
// even outside a transaction block; a lost link counts as no transaction.
bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

// PostgreSQL reports a cancel request and an expired statement_timeout under the same SQLSTATE, so
// the flag from interrupt() tells them apart and wins when both apply.
DatabaseError PgConnection::error(const pg_result *result, const QString &context) const
{
    DatabaseError e = pgError(m_conn, result, context);
    if (e.cause() != DatabaseError::Cause::TimedOut)
        return e;
    // Cancelled by interrupt() or by the session's time limit; the database's own
    // words went to the server log, the client gets ours.
    if (m_interrupted.load())
        return interruptedError();
    return timedOutError(std::chrono::milliseconds(m_statementTimeoutMs));
}

void PgConnection::exec(const QByteArray &sql)
{
    claim(nullptr);
    PGresult *result = PQexec(m_conn, sql.constData());
    ResultGuard guard{result};
    // For a null result PQresultStatus gives a fatal error, so running out of memory ends in the
    // throw too. Of several statements PQexec returns the last result, or the error that stopped
    // the rest.
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw error(result);
}

pg_result *PgConnection::query(const QByteArray &sql)
{
    claim(nullptr);
    PGresult *result = PQexec(m_conn, sql.constData());
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        // Guarded on failure alone; on success the caller takes over the result.
        ResultGuard guard{result};
        throw error(result);
    }
    return result;
}

QStringList PgConnection::column(const QByteArray &sql)
{
    PGresult *result = query(sql);
    ResultGuard guard{result};
    QStringList values;
    for (int row = 0; row < PQntuples(result); ++row)
        values << QString::fromUtf8(PQgetvalue(result, row, 0));
    return values;
}

void PgConnection::useRole(AccessPolicy policy)
{
    // The owner's session runs only the server's own statements, as the owner.
    if (!confinesTexts() || (m_roleKnown && m_role == policy))
        return;
    const char *role = roleName(policy);
    exec(role ? QByteArrayLiteral("SET ROLE ") + role : QByteArrayLiteral("RESET ROLE"));
    // Remembered after exec() has succeeded, so a failed SET ROLE is tried again by the next call.
    m_role = policy;
    m_roleKnown = true;
}

// Looks up the exact text, so texts differing by one space are prepared separately. A hit sends
// nothing. The reference ends when the map is cleared, by a reconnect, a discard or the limit
// below.
const PgConnection::Prepared &PgConnection::prepared(const QByteArray &sql)
{
    if (const auto it = m_prepared.constFind(sql); it != m_prepared.constEnd())
        return **it;
    claim(nullptr);
    // With 256 texts held, the 257th drops them all. The server goes first, so if that command
    // fails the map still matches it.
    if (m_prepared.size() >= kMaxPrepared) {
        exec(QByteArrayLiteral("DEALLOCATE ALL"));
        m_prepared.clear();
    }
    auto entry = std::make_shared<Prepared>();
    // The counter runs on when the map is emptied (b256, then b257), so a name the server may
    // still hold, as after a failed describe, is not asked for twice.
    entry->name = "b" + QByteArray::number(++m_nextName);
    {
        PGresult *result = PQprepare(m_conn, entry->name.constData(), sql.constData(), 0, nullptr);
        ResultGuard guard{result};
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            throw error(result);
    }
    PGresult *description = PQdescribePrepared(m_conn, entry->name.constData());
    ResultGuard guard{description};
    if (PQresultStatus(description) != PGRES_COMMAND_OK)
        throw error(description);
    // The entry joins the map after this last step, so a text that failed on the way is not
    // remembered.
    describe(*entry, description);
    return **m_prepared.insert(sql, std::move(entry));
}

void PgConnection::describe(Prepared &prepared, pg_result *description)
{
    prepared.parameterCount = PQnparams(description);
    const int count = PQnfields(description);
    prepared.columns.reserve(count);
    for (int i = 0; i < count; ++i) {
        ColumnInfo info;
        info.name = QString::fromUtf8(PQfname(description, i));
        const Oid type = PQftype(description, i);
        info.type = pgFieldType(type);
        info.size = pgFieldSize(type, PQfmod(description, i));
        const Oid table = PQftable(description, i);
        const int column = PQftablecol(description, i);
        // A computed column has no table and keeps the default. The flag is the table's NOT NULL,
        // so an outer join can still deliver NULL in such a column.
        if (table != InvalidOid && column > 0)
            info.required = requiredColumn(table, column);
        prepared.columns.append(info);
    }
}

// The first question about a table reads all its columns and keeps them for the life of this
// object. Attribute number 3 sits at index 2; a number past the end of the list counts as not
// required.
bool PgConnection::requiredColumn(unsigned int table, int column)
{
    auto it = m_notNull.find(table);
    if (it == m_notNull.end()) {
        QList<bool> notNull;
        PGresult *result = query(QByteArrayLiteral("SELECT attnum, attnotnull FROM pg_catalog.pg_attribute "
                                                   "WHERE attnum > 0 AND attrelid = ")
                                 + QByteArray::number(table) + QByteArrayLiteral(" ORDER BY attnum"));
        ResultGuard guard{result};
        for (int row = 0; row < PQntuples(result); ++row) {
            const int attnum = QByteArray(PQgetvalue(result, row, 0)).toInt();
            if (attnum > notNull.size())
                notNull.resize(attnum, false);
            notNull[attnum - 1] = PQgetvalue(result, row, 1)[0] == 't';
        }
        it = m_notNull.insert(table, notNull);
    }
    return column <= it->size() && it->at(column - 1);
}

void PgConnection::setRuleSetting(const QByteArray &name, const QByteArray &value)
{
    setRuleSettings({{name, value}});
}

// Names are pasted in as they stand and must be plain identifiers; values are escaped.
void PgConnection::setRuleSettings(const QList<std::pair<QByteArray, QByteArray>> &settings)
{
    QByteArray sql;
    for (const auto &[name, value] : settings) {
        char *escaped = PQescapeLiteral(m_conn, value.constData(), size_t(value.size()));
        if (!escaped)
            throw DatabaseError(QString::fromUtf8(PQerrorMessage(m_conn)));
        const QByteArray literal(escaped);
        PQfreemem(escaped);
        // Stored before exec(), so if that has to reopen the link, applySessionSettings() already
        // sends the new value.
        m_ruleSettings.insert(name, literal);
        sql += (sql.isEmpty() ? "SET brontide." : "; SET brontide.") + name + " = " + literal;
    }
    // Set every time: a SET inside a transaction that then rolls back is undone, so
    // what was set last is no proof of what the session holds.
    if (!sql.isEmpty())
        exec(sql);
}
