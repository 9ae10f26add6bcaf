/*
 * Turns an SQLite result code into a DatabaseError with a message, a kind and a cause. A recorded
 * denial wins over the code; otherwise kind and cause are worked out separately, the cause being
 * the finer of the two.
 */
#include "SqliteError.h"
#include "OperatorText.h"

#include <sqlite3.h>

static DatabaseError::Kind kindOf(int rc, SqlitePhase phase)
{
    // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE, 2067, gives 2067 & 0xff = 19,
    // SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_CONSTRAINT:
        return DatabaseError::Kind::Constraint;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError::Kind::Busy;
    case SQLITE_AUTH:
        return DatabaseError::Kind::Denied;
    case SQLITE_ERROR:
        return phase == SqlitePhase::Prepare ? DatabaseError::Kind::Syntax : DatabaseError::Kind::Generic;
    default:
        return DatabaseError::Kind::Generic;
    }
}

static DatabaseError::Cause causeOf(int rc)
{
    // The full code is tried first, for the primary code no longer tells which constraint failed;
    // a bare SQLITE_CONSTRAINT ends as Other.
    switch (rc) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE:
        return DatabaseError::Cause::DuplicateKey;
    case SQLITE_CONSTRAINT_NOTNULL:
        return DatabaseError::Cause::MissingValue;
    default:
        break;
    }
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseError::Cause::Busy;
    case SQLITE_AUTH:
        return DatabaseError::Cause::Denied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DatabaseError::Cause::Damaged;
    case SQLITE_INTERRUPT:
        return DatabaseError::Cause::TimedOut;
    default:
        return DatabaseError::Cause::Other;
    }
}

DatabaseError sqliteError(sqlite3 *db, int rc, SqlitePhase phase, const QString &denial,
                          const QString &context)
{
    // SQLite reports some refusals (functions, table-valued pragmas) as plain errors;
    // a reason recorded by the authorizer during this call says what really failed.
    if (!denial.isEmpty())
        return deniedError(denial);
    const DatabaseError::Kind kind = kindOf(rc, phase);
    // sqlite3_errmsg() speaks of the latest call on the handle, so no other SQLite call may come
    // between the failure and this.
    QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (!context.isEmpty())
        message = context + QStringLiteral("：") + message;
    qCWarning(lcDatabase).noquote() << "SQLite" << rc << message;
    return DatabaseError(message, kind, causeOf(rc));
}
