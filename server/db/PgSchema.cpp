#include "PgSchema.h"
#include "PgConnection.h"

#include <QFile>
#include <libpq-fe.h>
#include <mutex>

static void registerPgSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

QByteArray pgSchemaScript(const QString &name)
{
    static std::once_flag registered;
    std::call_once(registered, registerPgSchemaResource);
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("程序中缺少数据库结构脚本 %1").arg(name));
    return file.readAll();
}

namespace {

bool firstCellTrue(PgConnection &connection, const QByteArray &sql)
{
    PGresult *result = connection.query(sql);
    const bool yes = PQntuples(result) > 0 && PQgetvalue(result, 0, 0)[0] == 't';
    PQclear(result);
    return yes;
}

} // namespace

void pgCheckAccessRoles(PgConnection &connection)
{
    // A database made from a copy (CREATE DATABASE ... TEMPLATE, a restore) does not
    // inherit the database-level revokes: make them again where we may, then check.
    try {
        connection.exec(QByteArrayLiteral(
            "DO $$ BEGIN "
            "EXECUTE format('REVOKE TEMPORARY ON DATABASE %I FROM PUBLIC', current_database()); "
            "EXECUTE format('GRANT TEMPORARY ON DATABASE %I TO CURRENT_USER', current_database()); "
            "END $$; "
            "REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC"));
    } catch (const DatabaseError &) {
        // Not the owner: the check below says what is missing.
    }
    for (const char *role : {"brontide_operator", "brontide_login"}) {
        const QByteArray quoted = QByteArray("'") + role + "'";
        if (!firstCellTrue(connection, "SELECT count(*) = 1 FROM pg_catalog.pg_roles WHERE rolname = " + quoted))
            throw DatabaseError(QStringLiteral("数据库中缺少角色 %1，请用空数据库重新建立").arg(QLatin1StringView(role)));
        if (firstCellTrue(connection, "SELECT has_function_privilege(" + quoted
                                          + ", 'pg_catalog.set_config(text, text, boolean)', 'EXECUTE') "
                                            "OR has_database_privilege("
                                          + quoted + ", current_database(), 'TEMPORARY')"))
            throw DatabaseError(
                QStringLiteral("数据库的访问限制不完整：角色 %1 仍可调用 set_config 或建立临时表。请以 PostgreSQL 超级用户执行 "
                               "REVOKE EXECUTE ON FUNCTION pg_catalog.set_config(text, text, boolean) FROM PUBLIC; "
                               "以及 REVOKE TEMPORARY ON DATABASE <数据库> FROM PUBLIC;")
                    .arg(QLatin1StringView(role)));
    }
}
