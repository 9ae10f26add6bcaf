#pragma once
// The SQLite side of the start-up checks (DatabaseStartup.h): the path, the file, its
// schema version and tables, a quick check of its pages, then creation or migration.
#include "DatabaseStartup.h"

StartupReport prepareSqliteDatabase(const QString &path, const StartupOptions &options);
