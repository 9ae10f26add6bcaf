#include "SqliteDatabase.h"
#include "SqliteConnection.h"
#include "SqliteSchema.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace {

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

SqliteDatabase::SqliteDatabase(const QString &path)
    : m_connection(std::make_shared<SqliteConnection>(path))
{
    createSchemaIfEmpty(*m_connection);
}

SqliteDatabase::~SqliteDatabase() = default;

std::unique_ptr<Statement> SqliteDatabase::prepare(const QString &sql)
{
    return std::make_unique<SqliteStatement>(m_connection, sql);
}

qint64 SqliteDatabase::execute(const QString &sql, const ParamList &params)
{
    SqliteStatement statement(m_connection, sql);
    statement.bind(params);
    while (statement.next()) {
    }
    return statement.rowsAffected();
}

void SqliteDatabase::runInternal(const QString &sql)
{
    m_connection->execInternal(sql.toUtf8().constData());
}

void SqliteDatabase::begin()
{
    runInternal(QStringLiteral("BEGIN IMMEDIATE"));
}

void SqliteDatabase::commit()
{
    runInternal(QStringLiteral("COMMIT"));
}

void SqliteDatabase::rollback()
{
    if (sqlite3_get_autocommit(m_connection->handle()))
        return;
    runInternal(QStringLiteral("ROLLBACK"));
}

void SqliteDatabase::savepoint(const QString &name)
{
    runInternal(QStringLiteral("SAVEPOINT ") + quotedIdentifier(name));
}

void SqliteDatabase::release(const QString &name)
{
    runInternal(QStringLiteral("RELEASE SAVEPOINT ") + quotedIdentifier(name));
}

void SqliteDatabase::rollbackTo(const QString &name)
{
    runInternal(QStringLiteral("ROLLBACK TO SAVEPOINT ") + quotedIdentifier(name));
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
