#pragma once
// The one place where PostgreSQL's failures become DatabaseError: the message is the
// server's own text, the kind and cause follow the SQLSTATE code, never the text.
#include "Database.h"

struct pg_conn;
struct pg_result;

// The error of a failed result (may be null: then the connection's last message).
// context, when given, is put before the message.
DatabaseError pgError(pg_conn *conn, const pg_result *result, const QString &context = {});

// Kind and cause of a SQLSTATE code ("23505"); an empty code is a lost connection.
DatabaseError::Kind pgKind(const QByteArray &sqlstate);
DatabaseError::Cause pgCause(const QByteArray &sqlstate);
