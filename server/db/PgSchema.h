#pragma once
// The schema scripts of the PostgreSQL backend, and the check on every open that the
// roles of the access policy cannot do more than they may. Creating and migrating the
// schema is PgStartup's.
#include <QByteArray>
#include <QString>

class PgConnection;

// The text of a script built into the program (sale-postgresql.sql,
// access-postgresql.sql). Throws DatabaseError when it is missing.
QByteArray pgSchemaScript(const QString &name);

// Throws DatabaseError when a client's role could lift its limits (set_config
// callable, temporary tables allowed): the database was set up without the
// privileges needed, and serving it would be unsafe.
void pgCheckAccessRoles(PgConnection &connection);
