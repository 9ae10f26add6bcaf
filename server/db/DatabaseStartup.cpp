/*
 * Picks the startup checks by backend; the PostgreSQL schema is prepared on a connection of its
 * own, closed before the database is opened normally.
 */
#include "DatabaseStartup.h"
#include "PgConnection.h"
#include "PgDatabase.h"
#include "PgStartup.h"
#include "SqliteStartup.h"

StartupReport prepareDatabase(const QString &location, const StartupOptions &options)
{
    if (isPostgresLocation(location)) {
        StartupReport report;
        {
            PgConnection connection(location, PgDatabase::kDefaultStatementTimeoutMs);
            report = pgPrepareSchema(connection, displayLocation(location));
        }
        // Opening once more checks the access roles, as every session's open does.
        Database::open(location);
        return report;
    }
    if (location.trimmed().isEmpty()) {
        // Open throws its own message for an empty location, so the return below is not reached.
        Database::open(location);
        return {};
    }
    return prepareSqliteDatabase(location, options);
}
