/*
 * Sends a backup to the SQLite backend and refuses a PostgreSQL location up front, naming it
 * without its password.
 */
#include "DatabaseBackup.h"
#include "Database.h"
#include "PgDatabase.h"
#include "SqliteBackup.h"

BackupReport backupDatabase(const QString &location, const QString &target, const ScratchFiles &scratchFiles)
{
    if (isPostgresLocation(location))
        throw DatabaseError(QStringLiteral("PostgreSQL 数据库请用 pg_dump 备份：%1").arg(displayLocation(location)));
    return backupSqliteDatabase(location, target, scratchFiles);
}
