#pragma once
// The server's log categories (the database's own, brontide.db, lives in server/db).
// An administrator picks what to see with --log-level or QT_LOGGING_RULES, e.g.
// "brontide.request.info=false".
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcNet)     // brontide.net: connections accepted, ended, refused
Q_DECLARE_LOGGING_CATEGORY(lcLogin)   // brontide.login: logins, failed ones with name and address
Q_DECLARE_LOGGING_CATEGORY(lcRequest) // brontide.request: requests refused by policy or limits

// Text a client chose (an operator name, an op), made safe for one log line: control
// characters are written as \uXXXX, so no client can start a line of its own, and
// the text is cut to `limit` characters.
QString logSafe(const QString &text, int limit = 64);
