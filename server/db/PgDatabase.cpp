#include "PgDatabase.h"
#include "PgConnection.h"
#include "PgDialect.h"
#include "PgSchema.h"
#include "PgStartup.h"
#include "PgStatement.h"

#include <QMutex>
#include <QSet>
#include <libpq-fe.h>

namespace {

// Checked once per process and location: every session opens a connection.
bool rolesChecked(const QString &uri, bool mark)
{
    static QMutex mutex;
    static QSet<QString> checked;
    QMutexLocker lock(&mutex);
    if (mark)
        checked.insert(uri);
    return checked.contains(uri);
}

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
    : m_connection(std::make_shared<PgConnection>(uri, statementTimeoutMs))
{
    if (!rolesChecked(uri, false)) {
        pgPrepareSchema(*m_connection, displayLocation(uri));
        pgCheckAccessRoles(*m_connection);
        rolesChecked(uri, true);
    }
}

PgDatabase::~PgDatabase()
{
    if (m_connection->inTransaction()) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

std::unique_ptr<Statement> PgDatabase::prepare(const QString &sql)
{
    return std::make_unique<PgStatement>(m_connection, sql);
}

qint64 PgDatabase::execute(const QString &sql, const ParamList &params)
{
    PgStatement statement(m_connection, sql);
    statement.bind(params);
    while (statement.next()) {
    }
    return statement.rowsAffected();
}

void PgDatabase::begin()
{
    // A statement still handing out rows keeps them; the line is needed now.
    m_connection->claim(nullptr);
    if (m_connection->inTransaction())
        throw DatabaseError(QStringLiteral("事务已经开始，不能嵌套"), DatabaseError::Kind::Generic);
    m_connection->exec(QByteArrayLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"));
}

void PgDatabase::commit()
{
    if (!m_connection->inTransaction())
        throw DatabaseError(QStringLiteral("没有进行中的事务，无法提交"));
    // COMMIT of a failed transaction answers success and rolls back: that is a failure.
    const bool failed = PQtransactionStatus(m_connection->handle()) == PQTRANS_INERROR;
    m_connection->exec(QByteArrayLiteral("COMMIT"));
    if (failed) {
        m_connection->forgetRole();
        throw DatabaseError(QStringLiteral("事务中有语句失败，已回滚，未保存任何内容"));
    }
}

void PgDatabase::rollback()
{
    m_connection->forgetRole();
    // The link may be gone, and with it the transaction: nothing left to undo.
    if (PQstatus(m_connection->handle()) != CONNECTION_OK || !m_connection->inTransaction())
        return;
    m_connection->exec(QByteArrayLiteral("ROLLBACK"));
}

void PgDatabase::savepoint(const QString &name)
{
    m_connection->exec("SAVEPOINT " + savepointName(name));
}

void PgDatabase::release(const QString &name)
{
    m_connection->exec("RELEASE SAVEPOINT " + savepointName(name));
}

void PgDatabase::rollbackTo(const QString &name)
{
    m_connection->forgetRole();
    m_connection->exec("ROLLBACK TO SAVEPOINT " + savepointName(name));
}

void PgDatabase::setAccessPolicy(AccessPolicy policy)
{
    m_connection->setPolicy(policy);
}

AccessPolicy PgDatabase::accessPolicy() const
{
    return m_connection->policy();
}

void PgDatabase::interrupt()
{
    m_connection->interrupt();
}

const SqlDialect &PgDatabase::dialect() const
{
    static const PgDialect dialect;
    return dialect;
}

pg_conn *PgDatabase::handle() const
{
    return m_connection->handle();
}

bool PgDatabase::inTransaction() const
{
    return m_connection->inTransaction();
}

bool PgDatabase::writersTakeTurns() const
{
    return false;
}
