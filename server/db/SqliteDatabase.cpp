/*
 * Carries the calls of the Database interface to one shared SqliteConnection, which holds the
 * state of the transaction, write gate, access policy and history. Statement text runs through
 * SqliteStatement objects on that connection, savepoint control through its cached statements.
 * After a savepoint step succeeds the connection is told of it, so the parked history rows keep
 * pace with what SQLite holds.
 */
#include "SqliteDatabase.h"
#include "SqliteConnection.h"
#include "SqliteDialect.h"
#include "SqliteSchema.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace {

QString quotedIdentifier(const QString &name)
{
    // Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

SqliteDatabase::SqliteDatabase(const QString &path, const DatabaseLimits &limits)
    : m_connection(std::make_shared<SqliteConnection>(path))
{
    // The schema must exist first: the history's hook looks up the tracked tables' columns and
    // fails when one is missing.
    createSchemaIfEmpty(*m_connection);
    m_connection->keepTemporaryInMemory(limits.undoInMemory);
    m_connection->makeChangeTriggers();
    m_connection->setChangeRule(ChangeRule::DeleteAudited, limits.deleteAudited);
    // A negative timeout becomes 0, which means no limit.
    m_connection->setStatementTimeLimit(std::chrono::milliseconds(std::max(limits.statementTimeoutMs, 0)));
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements may keep the connection open after this; the write transaction and
    // the gate end with the database object all the same.
    if (m_connection->holdsWriteGate()) {
        // An exception leaving a destructor would end the program; the gate is given back even
        // when the rollback fails.
        try {
            rollback();
        } catch (...) {
        }
    }
}

void SqliteDatabase::setChangeAuthor(const QString &operatorName, const QString &address)
{
    m_connection->setChangeAuthor(operatorName, address);
}

void SqliteDatabase::setChangeRule(ChangeRule rule, bool on)
{
    m_connection->setChangeRule(rule, on);
}

void SqliteDatabase::interrupt()
{
    m_connection->interrupt();
}

std::unique_ptr<Statement> SqliteDatabase::prepare(const QString &sql)
{
    return std::make_unique<SqliteStatement>(m_connection, sql);
}

qint64 SqliteDatabase::execute(const QString &sql, const ParamList &params)
{
    SqliteStatement statement(m_connection, sql);
    statement.bind(params);
    // Rows are dropped, but the statement must be stepped to its end before its count is read.
    while (statement.next()) {
    }
    return statement.rowsAffected();
}

void SqliteDatabase::runInternal(const QString &sql)
{
    m_connection->runCached(sql.toUtf8());
}

void SqliteDatabase::begin()
{
    m_connection->beginWrite();
}

void SqliteDatabase::commit()
{
    m_connection->commitWrite();
}

void SqliteDatabase::rollback()
{
    m_connection->rollbackWrite();
}

void SqliteDatabase::savepoint(const QString &name)
{
    runInternal(QStringLiteral("SAVEPOINT ") + quotedIdentifier(name));
    m_connection->noteSavepoint(name);
}

void SqliteDatabase::release(const QString &name)
{
    runInternal(QStringLiteral("RELEASE SAVEPOINT ") + quotedIdentifier(name));
    m_connection->noteRelease(name);
}

void SqliteDatabase::rollbackTo(const QString &name)
{
    runInternal(QStringLiteral("ROLLBACK TO SAVEPOINT ") + quotedIdentifier(name));
    // Only after SQLite has undone the rows are their parked entries dropped; if the statement
    // throws, both stay.
    m_connection->noteRollbackTo(name);
}

void SqliteDatabase::setAccessPolicy(AccessPolicy policy)
{
    m_connection->setPolicy(policy);
}

AccessPolicy SqliteDatabase::accessPolicy() const
{
    return m_connection->policy();
}

sqlite3 *SqliteDatabase::handle() const
{
    return m_connection->handle();
}

const SqlDialect &SqliteDatabase::dialect() const
{
    static const SqliteDialect dialect;
    return dialect;
}

bool SqliteDatabase::inTransaction() const
{
    // Asks SQLite itself, so transactions opened or ended by statement text count too.
    return !sqlite3_get_autocommit(m_connection->handle());
}

bool SqliteDatabase::writersTakeTurns() const
{
    return true;
}

bool SqliteDatabase::batchesSaves() const
{
    return true;
}
