#include "DatabaseStartup.h"
#include "PgDatabase.h"
#include "SqliteStartup.h"

StartupReport prepareDatabase(const QString &location, const StartupOptions &options)
{
    if (isPostgresLocation(location) || location.trimmed().isEmpty()) {
        // A database server keeps its own schema checks in its backend; opening once
        // reports an unreachable or unsupported location before any client comes.
        Database::open(location);
        return {};
    }
    return prepareSqliteDatabase(location, options);
}
