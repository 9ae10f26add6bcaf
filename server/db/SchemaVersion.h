#pragma once
// The version of the sales schema and the ordered steps that bring an older database
// up to it: one number and one list for every backend (SQLite keeps the number in
// PRAGMA user_version, PostgreSQL in the table brontide_schema). A new database is
// created at the current version; an older one runs, in order and in one transaction,
// every step above its version. Also the checks that refuse, before anything is
// written, a database this program must not serve.
#include "OperatorText.h"

#include <QString>
#include <QStringList>

#include <span>

// The version of the sales schema this program writes and reads.
inline constexpr int kSchemaVersion = 4;
// The version the schema scripts (schema/sale.sql, schema/sale-postgresql.sql) create:
// a new database runs its script and then every step above this version.
inline constexpr int kScriptVersion = 1;

// One step from the version before it, in each backend's SQL.
struct SchemaStep {
    int version;
    const char *sqlite;
    const char *postgresql;
};

// In ascending order; the last one is kSchemaVersion.
std::span<const SchemaStep> schemaSteps();

// The tables and the view that both programs name.
std::span<const char *const> systemTables();

// A refusal at start: logged (category brontide.db) and returned for throwing.
DatabaseError startupRefusal(const QString &message);

// Throws the refusal for a database (`location` as the administrator wrote it) of a
// newer schema version, one without any of this system's tables, or one lacking some
// of them; `tablesAndViews` are the names it holds (any letter case).
void refuseForeignSchema(const QString &location, int version, const QStringList &tablesAndViews);
