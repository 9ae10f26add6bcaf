#include "PgStartup.h"
#include "PgConnection.h"
#include "PgRoles.h"
#include "PgSchema.h"

#include <libpq-fe.h>

namespace {

// Held while one server creates or migrates; another waits and then finds it done.
constexpr QByteArrayView kSchemaLock = "SELECT pg_advisory_xact_lock(7215, 1)";

// What the database holds, read without writing anything.
struct Contents {
    bool empty = true;       // no table, view or sequence of anyone's outside the catalogues
    QStringList names;       // tables and views the search path shows
    int version = 0;         // brontide_schema's, 0 without that table
};

Contents inspect(PgConnection &connection)
{
    Contents contents;
    contents.empty = connection.column(QByteArrayLiteral(
                                            "SELECT count(*) FROM pg_catalog.pg_class c "
                                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f', 'S') "
                                            "AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%'"))
                         .value(0)
                     == u"0";
    contents.names = connection.column(QByteArrayLiteral(
                                            "SELECT c.relname FROM pg_catalog.pg_class c "
                                            "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                            "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
                                            "AND n.nspname = ANY (pg_catalog.current_schemas(false))"));
    if (contents.names.contains(QStringLiteral("brontide_schema")))
        contents.version = connection.column(QByteArrayLiteral("SELECT coalesce(max(version), 0) FROM brontide_schema"))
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
    pgRefuseClientAddress(connection);
    const Contents found = inspect(connection);
    if (!found.empty)
        refuseForeignSchema(location, found.version, found.names);
    // Roles, rights, schema and version in one transaction: a refusal anywhere leaves
    // the database and the cluster as they were.
    underSchemaLock(connection, [&] {
        pgProvideRoles(connection);
        pgRefuseUnsafeRoles(connection);
        // Another server may have created or migrated it while we waited for the lock.
        const Contents now = inspect(connection);
        if (now.empty) {
            connection.exec(pgSchemaScript(QStringLiteral("sale-postgresql.sql")));
            connection.exec(pgSchemaScript(QStringLiteral("access-postgresql.sql")));
            for (const SchemaStep &step : schemaSteps())
                if (step.version > kScriptVersion)
                    connection.exec(QByteArray(step.postgresql));
            // The scripts and the steps after them make the current schema, so the new
            // database carries the current version.
            writeVersion(connection, kSchemaVersion);
            report.created = true;
        } else {
            refuseForeignSchema(location, now.version, now.names);
            report.foundVersion = found.empty ? now.version : found.version;
            for (const SchemaStep &step : schemaSteps()) {
                if (step.version <= now.version)
                    continue;
                connection.exec(QByteArray(step.postgresql));
                writeVersion(connection, step.version);
                qCInfo(lcDatabase).noquote() << "schema version" << step.version << "reached in" << location;
            }
        }
        pgRefuseLooseRights(connection);
    });
    if (report.created)
        qCInfo(lcDatabase).noquote() << "schema version" << kSchemaVersion << "created in" << location;
    report.version = kSchemaVersion;
    return report;
}
