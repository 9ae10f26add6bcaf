#pragma once
// What the server does with its database once, as it starts and before any client is
// served: refuse a location that cannot be this system's database, with a message an
// administrator can act on, and bring an older database up to this program's schema.
// Backend-neutral; each backend does its own checks.
#include "OperatorText.h"
#include "SchemaVersion.h"

#include <QString>

struct StartupOptions {
    // A full read of every page; very large files may skip it.
    bool quickCheck = true;
};

struct StartupReport {
    bool created = false;   // the database was new and now holds the schema
    int foundVersion = 0;   // schema version before any migration
    int version = 0;        // schema version now
};

// Throws DatabaseError (kind Generic, a Chinese message naming the location) when the
// location is refused; nothing is written to a refused database.
StartupReport prepareDatabase(const QString &location, const StartupOptions &options = {});
