#pragma once
// Creation of the sales schema (schema/sale.sql, compiled in as a Qt resource).
class SqliteConnection;

// Creates every table, index and the view when the database holds no table yet, in
// one write transaction, so two servers opening a new file at once create it once; the
// new file carries the current schema version (kSchemaVersion).
// Throws DatabaseError.
void createSchemaIfEmpty(SqliteConnection &connection);
