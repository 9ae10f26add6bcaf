/*
 * Runs the server's database calls over two PgConnections and picks one by the policy in force. A
 * text is rewritten for PostgreSQL, checked against the policy and then handed with session() to a
 * PgStatement; transaction calls go to the same session. Rule settings and the interrupt flag are
 * also kept here, so a session opened later starts with them. The mutex covers changes of the
 * session pointers after construction, because interrupt() may come from another thread.
 */
#include "PgDatabase.h"
#include "PgConnection.h"
#include "PgDialect.h"
#include "PgRoles.h"
#include "PgStartup.h"
#include "PgStatement.h"

#include <QHash>
#include <QMutex>
#include <libpq-fe.h>

namespace {

// Start-up is checked once per process and location (every session opens the
// database); what it found for client sessions is kept: the schema of the tables.
class CheckedLocations {
public:
    // An empty optional means the location was not checked yet. The key is the URI's exact text,
    // so two spellings of one database are checked separately.
    std::optional<QByteArray> searchPath(const QString &uri)
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_checked.constFind(uri);
        return it == m_checked.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    // The lock covers the map and not the check itself, so two first opens at once may both run
    // it; the later one overwrites the entry.
    void mark(const QString &uri, const QByteArray &searchPath)
    {
        QMutexLocker lock(&m_mutex);
        m_checked.insert(uri, searchPath);
    }

private:
    QMutex m_mutex;
    QHash<QString, QByteArray> m_checked;
};

CheckedLocations &checkedLocations()
{
    static CheckedLocations locations;
    return locations;
}

// The three savepoint calls all build the name here, so they agree on its spelling.
QByteArray savepointName(const QString &name)
{
    return SqlDialect::quoteIdentifier(name).toUtf8();
}

} // namespace

bool isPostgresLocation(const QString &location)
{
    return location.startsWith(u"postgresql://", Qt::CaseInsensitive)
           || location.startsWith(u"postgres://", Qt::CaseInsensitive);
}

PgDatabase::PgDatabase(const QString &uri, int statementTimeoutMs)
    : m_uri(uri), m_statementTimeoutMs(statementTimeoutMs)
{
    // A location already checked opens no connection here; session() does so on first use.
    if (const std::optional<QByteArray> searchPath = checkedLocations().searchPath(uri)) {
        m_searchPath = *searchPath;
        return;
    }
    m_owner = openSession(false);
    pgPrepareSchema(*m_owner, displayLocation(uri));
    // The regclass cast finds the table through the owner's search path, so the schema must be
    // prepared by now. quote_ident is needed because the name is later joined unquoted into SET
    // search_path: a schema My has to arrive as "My" with its quotes.
    m_searchPath = m_owner->column("SELECT quote_ident(n.nspname) FROM pg_catalog.pg_class c JOIN "
                                   "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = 'user1'::regclass")
                       .value(0)
                       .toUtf8();
    // The role for client texts must be able to log in, as itself.
    m_client = openSession(true);
    // session_user tells who logged in; unlike current_user it is not changed by SET ROLE.
    if (m_client->column("SELECT session_user").value(0) != QLatin1StringView(pgroles::kClient))
        throw DatabaseError(QStringLiteral("客户端的语句没有以角色 %1 登录数据库服务器").arg(QLatin1StringView(pgroles::kClient)));
    // Reached when all checks have passed, so after a failure the next open checks again.
    checkedLocations().mark(uri, m_searchPath);
}

// Statements share the sessions and may outlive this object, so an open transaction is ended here
// and not left to the closing of the connection. The status test keeps exec() from reopening a
// lost link just to roll back, and errors are swallowed because a destructor must not throw.
PgDatabase::~PgDatabase()
{
    for (const std::shared_ptr<PgConnection> &session : {m_owner, m_client}) {
        if (session && PQstatus(session->handle()) == CONNECTION_OK && session->inTransaction()) {
            try {
                session->forgetRole();
                session->exec(QByteArrayLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
    }
}

// A client session does not start as Unrestricted: opened by the constructor, while that is still
// the policy, it gets BeforeLogin.
std::shared_ptr<PgConnection> PgDatabase::openSession(bool client)
{
    auto session = std::make_shared<PgConnection>(m_uri, m_statementTimeoutMs,
                                                  client ? QByteArray(pgroles::kClient) : QByteArray(),
                                                  client ? m_searchPath : QByteArray());
    if (client)
        session->setPolicy(m_policy == AccessPolicy::Unrestricted ? AccessPolicy::BeforeLogin : m_policy);
    for (auto it = m_ruleSettings.cbegin(); it != m_ruleSettings.cend(); ++it)
        session->setRuleSetting(it.key(), it.value());
    // An interrupt() that found no session left just the flag, which is passed on here.
    std::lock_guard lock(m_mutex);
    if (m_interrupted)
        session->interrupt();
    return session;
}

const std::shared_ptr<PgConnection> &PgDatabase::session()
{
    const bool client = m_policy != AccessPolicy::Unrestricted;
    std::shared_ptr<PgConnection> &slot = client ? m_client : m_owner;
    if (!slot) {
        // Connecting can take seconds, so it happens outside the lock and interrupt() need not
        // wait for it. If it throws, the slot stays empty and the next call tries again.
        std::shared_ptr<PgConnection> opened = openSession(client);
        std::lock_guard lock(m_mutex);
        slot = std::move(opened);
    }
    return slot;
}

std::unique_ptr<Statement> PgDatabase::prepare(const QString &sql)
{
    PgStatementText text = rewriteForPostgres(sql);
    // Comes before session(), so a text refused here opens no connection.
    checkStatementText(text, m_policy);
    return std::make_unique<PgStatement>(session(), std::move(text));
}

qint64 PgDatabase::execute(const QString &sql, const ParamList &params)
{
    PgStatementText text = rewriteForPostgres(sql);
    checkStatementText(text, m_policy);
    PgStatement statement(session(), std::move(text));
    statement.bind(params);
    // Runs the statement to its end and drops its rows; the count is read afterwards.
    while (statement.next()) {
    }
    return statement.rowsAffected();
}

void PgDatabase::begin()
{
    PgConnection &connection = *session();
    // A statement still handing out rows keeps them; the line is needed now.
    connection.claim(nullptr);
    // Asked after claim(), because while rows are still arriving inTransaction() reports true even
    // without a BEGIN.
    if (connection.inTransaction())
        throw DatabaseError(QStringLiteral("事务已经开始，不能嵌套"), DatabaseError::Kind::Generic);
    connection.exec(QByteArrayLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"));
}

void PgDatabase::commit()
{
    PgConnection &connection = *session();
    if (!connection.inTransaction())
        throw DatabaseError(QStringLiteral("没有进行中的事务，无法提交"));
    // COMMIT of a failed transaction answers success and rolls back: that is a failure.
    const bool failed = PQtransactionStatus(connection.handle()) == PQTRANS_INERROR;
    // After this the connection is idle whether the work was kept or not, which is why the failed
    // state is read before.
    connection.exec(QByteArrayLiteral("COMMIT"));
    if (failed) {
        // The rollback also undid a SET ROLE made inside the transaction.
        connection.forgetRole();
        throw DatabaseError(QStringLiteral("事务中有语句失败，已回滚，未保存任何内容"));
    }
}

// May be called with no transaction open. The role is forgotten first, so that holds on the early
// return too.
void PgDatabase::rollback()
{
    PgConnection &connection = *session();
    connection.forgetRole();
    // The link may be gone, and with it the transaction: nothing left to undo.
    if (PQstatus(connection.handle()) != CONNECTION_OK || !connection.inTransaction())
        return;
    connection.exec(QByteArrayLiteral("ROLLBACK"));
}

void PgDatabase::savepoint(const QString &name)
{
    session()->exec("SAVEPOINT " + savepointName(name));
}

void PgDatabase::release(const QString &name)
{
    // Releasing undoes nothing, so unlike in rollbackTo() the known role stays known.
    session()->exec("RELEASE SAVEPOINT " + savepointName(name));
}

void PgDatabase::rollbackTo(const QString &name)
{
    // The savepoint itself survives this and can be rolled back to again, but a role switched
    // since it was set is undone.
    PgConnection &connection = *session();
    connection.forgetRole();
    connection.exec("ROLLBACK TO SAVEPOINT " + savepointName(name));
}

// Going back to Unrestricted changes just the choice of session; the client session keeps its last
// restricted policy. Leaving Unrestricted closes the owner's session, unless a transaction is open
// on it.
void PgDatabase::setAccessPolicy(AccessPolicy policy)
{
    m_policy = policy;
    if (policy == AccessPolicy::Unrestricted)
        return;
    if (m_client)
        m_client->setPolicy(policy);
    // The owner's session has served its turn (the login check, a password change).
    if (m_owner && PQstatus(m_owner->handle()) == CONNECTION_OK && m_owner->inTransaction())
        return;
    // Declared before the lock and so destroyed after it is released: the connection closes
    // without holding up interrupt().
    std::shared_ptr<PgConnection> idle;
    std::lock_guard lock(m_mutex);
    idle = std::move(m_owner);
}

void PgDatabase::applyRuleSetting(const QByteArray &name, const QByteArray &value)
{
    // Kept unescaped for sessions opened later; each connection makes its own SQL literal of it.
    m_ruleSettings.insert(name, value);
    for (const std::shared_ptr<PgConnection> &session : {m_owner, m_client})
        if (session)
            session->setRuleSetting(name, value);
}

void PgDatabase::setChangeAuthor(const QString &operatorName, const QString &address)
{
    const QList<std::pair<QByteArray, QByteArray>> settings{{"operator", operatorName.toUtf8()},
                                                            {"address", address.toUtf8()}};
    for (const auto &[name, value] : settings)
        m_ruleSettings.insert(name, value);
    for (const std::shared_ptr<PgConnection> &session : {m_owner, m_client})
        if (session)
            session->setRuleSettings(settings);
}

void PgDatabase::setChangeRule(ChangeRule rule, bool on)
{
    const QByteArray value = on ? "on" : "off";
    switch (rule) {
    case ChangeRule::Auditing: applyRuleSetting("auditing", value); return;
    case ChangeRule::DeleteAudited: applyRuleSetting("delete_audited", value); return;
    case ChangeRule::Copying: applyRuleSetting("copying", value); return;
    }
}

AccessPolicy PgDatabase::accessPolicy() const
{
    return m_policy;
}

// The lock is held throughout, so setAccessPolicy() cannot take the owner's session away while it
// is being cancelled.
void PgDatabase::interrupt()
{
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    if (m_owner)
        m_owner->interrupt();
    if (m_client)
        m_client->interrupt();
}

const SqlDialect &PgDatabase::dialect() const
{
    static const PgDialect dialect;
    return dialect;
}

bool PgDatabase::inTransaction() const
{
    // Reads the slot directly, since session() would open a connection just to answer; no session
    // means no transaction.
    const std::shared_ptr<PgConnection> &current = m_policy == AccessPolicy::Unrestricted ? m_owner : m_client;
    return current && current->inTransaction();
}

bool PgDatabase::writersTakeTurns() const
{
    return false;
}

bool PgDatabase::batchesSaves() const
{
    return true;
}
