#pragma once
// What an operator reads when the database refuses something. The cause, where the
// backend knows it, is put in Chinese; the database's own words (English on SQLite)
// stay in the server log, where the backend writes them as the error is raised.
#include "Database.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

// The Chinese text for a known cause; error.message() for any other.
QString operatorMessage(const DatabaseError &error);
