#pragma once
// The PostgreSQL side of the start-up checks (DatabaseStartup.h), run on the first
// open of a location in a process: an empty database gets the schema at the current
// version; one of an older version runs the missing steps (SchemaVersion.h) in one
// transaction; one of a newer version, or one holding tables but not this system's,
// is refused before anything is written to it. Several servers starting at once
// create or migrate once.
#include "DatabaseStartup.h"

class PgConnection;

// `location` names the database in messages. Throws DatabaseError.
StartupReport pgPrepareSchema(PgConnection &connection, const QString &location);
