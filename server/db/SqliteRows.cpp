/*
 * Runs one statement on a borrowed handle, appending first-column texts to the caller's list; rows
 * read before a failure stay there.
 */
#include "SqliteRows.h"

#include <sqlite3.h>

bool firstColumnOfRows(sqlite3 *db, const char *sql, QStringList &values, int &failureCode)
{
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK)
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    // Taken before sqlite3_finalize, which may itself change the handle's error code.
    failureCode = sqlite3_extended_errcode(db);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE || rc == SQLITE_OK;
}
