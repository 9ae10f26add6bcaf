#pragma once
// The SQLite side of backupDatabase (DatabaseBackup.h), through SQLite's online backup.
#include "DatabaseBackup.h"

BackupReport backupSqliteDatabase(const QString &path, const QString &target, const ScratchFiles &scratchFiles);
