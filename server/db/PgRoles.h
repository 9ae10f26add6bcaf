#pragma once
// The PostgreSQL roles that confine client texts, and the start-up check that they do.
//
// - The owner (the user the --database address names) owns the tables and runs the
//   server's own work: schema, login check, operator window, copies. It never runs a
//   client's text. It may be a superuser.
// - brontide_client logs in for every client session and runs client texts only. It
//   is NOINHERIT and has no rights of its own: no superuser, CREATEROLE, CREATEDB,
//   BYPASSRLS or replication, no membership but the two roles below, owns nothing.
//   So RESET ROLE, SET SESSION AUTHORIZATION or a SET ROLE of the text's own give it
//   nothing more.
// - brontide_operator and brontide_login (NOLOGIN) hold the grants of a logged-in
//   client and of one before login; a client session switches to them by SET ROLE.
// - Neither may create anything (no TEMPORARY or CREATE on the database, no CREATE on
//   a schema), nor call the functions that outlive a request or reach outside the
//   database: set_config, session advisory locks, large objects, files and folders of
//   the database machine, other sessions, dblink (kRiskyFunctions).
#include <QByteArray>

class PgConnection;

namespace pgroles {
inline constexpr char kClient[] = "brontide_client";
inline constexpr char kOperator[] = "brontide_operator";
inline constexpr char kLogin[] = "brontide_login";
} // namespace pgroles

// The functions no client role may call, as a query of their oids.
extern const QByteArray kRiskyFunctions;

// For an owner who is a superuser: creates the roles that are missing and takes the
// risky functions from PUBLIC. Nothing when the owner is none. Throws DatabaseError.
void pgProvideRoles(PgConnection &owner);

// Throws DatabaseError when the address names the role for client texts itself.
void pgRefuseClientAddress(PgConnection &owner);

// Throws DatabaseError, naming the command that fixes it, when a role is missing or
// could do more than client texts may (attributes, memberships, ownership).
void pgRefuseUnsafeRoles(PgConnection &owner);

// Takes TEMPORARY and CREATE from the client roles where the owner may (it owns the
// database or the schema), then throws DatabaseError naming the command for what is
// left: a right to create anything, a risky function still callable.
void pgRefuseLooseRights(PgConnection &owner);
