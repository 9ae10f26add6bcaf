#pragma once
// The one place where SQLite result codes become DatabaseError: the message is
// SQLite's own text (or the access policy's reason for a refusal), the kind follows
// the primary result code.
#include "Database.h"

struct sqlite3;

enum class SqlitePhase {
    Prepare, // compiling a statement: SQLITE_ERROR here means the text is not acceptable
    Run,     // stepping, binding, opening, transaction control
};

// Builds the error for result code rc on connection db (may be null when opening
// failed before a handle existed). denial is the access policy's reason when the
// authorizer refused something; context, when given, is put before the message.
DatabaseError sqliteError(sqlite3 *db, int rc, SqlitePhase phase, const QString &denial = {},
                          const QString &context = {});
