#pragma once
// Creates the sales schema and the roles of the access policy in an empty PostgreSQL
// database, and checks on every open that those roles cannot do more than they may.
class PgConnection;

// Creates tables, view and roles when the database holds no table xsdtb; several
// servers starting at once create them once. Throws DatabaseError.
void pgCreateSchemaIfEmpty(PgConnection &connection);

// Throws DatabaseError when a client's role could lift its limits (set_config
// callable, temporary tables allowed): the database was set up without the
// privileges needed, and serving it would be unsafe.
void pgCheckAccessRoles(PgConnection &connection);
