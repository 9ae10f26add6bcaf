#pragma once
// The server's texts about the database, in one place. What an operator reads when the
// database refuses something: the cause, where the backend knows it, is put in
// Chinese; the database's own words (English on SQLite) stay in the server log, where
// the backend writes them as the error is raised. The texts the server writes itself
// (a statement stopped, a statement refused) are made here for both backends.
#include "Database.h"

#include <QLoggingCategory>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// The text for a cause. `detail` completes the texts that name something: what was
// refused (Denied), the time limit in seconds (TimedOut; without it the short form);
// for Other it is the whole text.
QString causeText(DatabaseError::Cause cause, const QString &detail = {});

// The Chinese text for a known cause; error.message() for any other, and for the
// texts the server wrote itself (stopped and refused statements).
QString operatorMessage(const DatabaseError &error);

// A statement stopped from outside (client gone, server stopping): Interrupted.
DatabaseError interruptedError();
// A statement stopped by the time limit: TimedOut, naming the limit.
DatabaseError timedOutError(std::chrono::milliseconds limit);
// A statement the access policy refuses, naming what was refused: kind and cause Denied.
DatabaseError deniedError(const QString &what);
// A text holding more than one statement: kind Denied (no cause: nothing was run).
DatabaseError furtherStatementError();
// A value larger than kMaxValueBytes made or read by a statement.
DatabaseError valueTooLargeError();
