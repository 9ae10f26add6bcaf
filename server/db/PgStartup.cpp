#include "PgStartup.h"
#include "PgConnection.h"
#include "PgSchema.h"

#include <libpq-fe.h>

namespace {

// Held while one server creates or migrates; another waits and then finds it done.
constexpr QByteArrayView kSchemaLock = "SELECT pg_advisory_xact_lock(7215, 1)";

struct ResultGuard {
    PGresult *r;
    ~ResultGuard() { PQclear(r); }
};

QStringList column(PgConnection &connection, const QByteArray &sql)
{
    ResultGuard result{connection.query(sql)};
    QStringList values;
    for (int row = 0; row < PQntuples(result.r); ++row)
        values << QString::fromUtf8(PQgetvalue(result.r, row, 0));
    return values;
}

// What the database holds, read without writing anything.
struct Contents {
    bool empty = true;       // no table, view or sequence of anyone's outside the catalogues
    QStringList names;       // tables and views the search path shows
    int version = 0;         // brontide_schema's, 0 without that table
};

Contents inspect(PgConnection &connection)
{
    Contents contents;
    contents.empty = column(connection, QByteArrayLiteral(
                                            "SELECT count(*) FROM pg_catalog.pg_class c "
                                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f', 'S') "
                                            "AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%'"))
                         .value(0)
                     == u"0";
    contents.names = column(connection, QByteArrayLiteral(
                                            "SELECT c.relname FROM pg_catalog.pg_class c "
                                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
                                            "AND n.nspname = ANY (pg_catalog.current_schemas(false))"));
    if (contents.names.contains(QStringLiteral("brontide_schema")))
        contents.version = column(connection, QByteArrayLiteral("SELECT coalesce(max(version), 0) FROM brontide_schema"))
                               .value(0)
                               .toInt();
    return contents;
}

void writeVersion(PgConnection &connection, int version)
{
    connection.exec(QByteArrayLiteral("CREATE TABLE IF NOT EXISTS brontide_schema (version INTEGER NOT NULL);"
                                      "REVOKE ALL ON brontide_schema FROM PUBLIC;"
                                      "DELETE FROM brontide_schema;"
                                      "INSERT INTO brontide_schema (version) VALUES (")
                    + QByteArray::number(version) + ')');
}

// Runs `work` in one transaction under the schema lock; rolls back when it throws.
template <typename Work>
void underSchemaLock(PgConnection &connection, Work work)
{
    connection.exec(QByteArrayLiteral("BEGIN"));
    try {
        connection.exec(kSchemaLock.toByteArray());
        // Building an index over years of invoices may take longer than a client's
        // statement may.
        connection.exec(QByteArrayLiteral("SET LOCAL statement_timeout = 0"));
        work();
        connection.exec(QByteArrayLiteral("COMMIT"));
    } catch (...) {
        PQclear(PQexec(connection.handle(), "ROLLBACK"));
        throw;
    }
}

} // namespace

StartupReport pgPrepareSchema(PgConnection &connection, const QString &location)
{
    StartupReport report;
    Contents found = inspect(connection);
    if (found.empty) {
        underSchemaLock(connection, [&] {
            // Another server may have created it while we waited for the lock.
            found = inspect(connection);
            if (!found.empty)
                return;
            connection.exec(pgSchemaScript(QStringLiteral("sale-postgresql.sql")));
            connection.exec(pgSchemaScript(QStringLiteral("access-postgresql.sql")));
            // A new database holds the current schema, so it carries the current version.
            writeVersion(connection, kSchemaVersion);
            report.created = true;
        });
        if (report.created) {
            qCInfo(lcDatabase).noquote() << "schema version" << kSchemaVersion << "created in" << location;
            report.version = kSchemaVersion;
            return report;
        }
    }
    refuseForeignSchema(location, found.version, found.names);
    report.foundVersion = found.version;
    report.version = found.version;
    if (found.version == kSchemaVersion)
        return report;

    underSchemaLock(connection, [&] {
        const int from = inspect(connection).version;
        for (const SchemaStep &step : schemaSteps()) {
            if (step.version <= from)
                continue;
            connection.exec(QByteArray(step.postgresql));
            writeVersion(connection, step.version);
            qCInfo(lcDatabase).noquote() << "schema version" << step.version << "reached in" << location;
        }
    });
    report.version = kSchemaVersion;
    return report;
}
