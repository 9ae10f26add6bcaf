#pragma once
// Reading the answer of a statement of the server's own straight from a raw handle,
// for the tools that look at a file before or beside the connections (start-up
// checks, backups).
#include <QStringList>

struct sqlite3;

// The first column of every row of `sql`, as text. False when SQLite refused or
// failed; `failureCode` then holds its extended result code.
bool firstColumnOfRows(sqlite3 *db, const char *sql, QStringList &values, int &failureCode);
