#include "SqliteSchema.h"
#include "SqliteConnection.h"
#include "DatabaseStartup.h"

#include <QFile>
#include <mutex>
#include <sqlite3.h>

// A static library's resources must be registered by hand, outside any namespace.
static void registerSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace {

QByteArray schemaScript()
{
    static std::once_flag registered;
    std::call_once(registered, registerSchemaResource);
    QFile file(QStringLiteral(":/schema/sale.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("程序中缺少数据库结构脚本 sale.sql"));
    return file.readAll();
}

bool hasTables(SqliteConnection &connection)
{
    sqlite3_stmt *stmt = nullptr;
    SqliteConnection::InternalScope internal(connection);
    int rc = sqlite3_prepare_v2(connection.handle(),
                                "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &stmt,
                                nullptr);
    if (rc != SQLITE_OK)
        throw connection.error(rc, SqlitePhase::Run);
    rc = sqlite3_step(stmt);
    const bool any = rc == SQLITE_ROW && sqlite3_column_int64(stmt, 0) > 0;
    if (rc != SQLITE_ROW) {
        const DatabaseError failure = connection.error(rc, SqlitePhase::Run);
        sqlite3_finalize(stmt);
        throw failure;
    }
    sqlite3_finalize(stmt);
    return any;
}

} // namespace

void createSchemaIfEmpty(SqliteConnection &connection)
{
    if (hasTables(connection))
        return;
    const QByteArray script = schemaScript();
    connection.inOwnWriteTransaction([&] {
        // Another connection may have created it while we waited for the lock.
        // The script and the steps after it make the current schema, so the new file
        // carries the current version.
        if (!hasTables(connection)) {
            connection.execInternal(script.constData());
            for (const SchemaStep &step : schemaSteps())
                if (step.version > kScriptVersion)
                    connection.execInternal(step.sqlite);
            connection.execInternal(QByteArray("PRAGMA user_version = " + QByteArray::number(kSchemaVersion)).constData());
        }
    });
}
