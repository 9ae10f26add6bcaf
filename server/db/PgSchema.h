#pragma once
// The schema scripts of the PostgreSQL backend. Creating and migrating the schema is
// PgStartup's; the roles are PgRoles'.
#include <QByteArray>
#include <QString>

// The text of a script built into the program (sale-postgresql.sql,
// access-postgresql.sql). Throws DatabaseError when it is missing.
QByteArray pgSchemaScript(const QString &name);
