#pragma once
// The kinds of statement each access policy lets a client's text be at all, decided
// by the statement's first keyword, the same on every backend. It is an early refusal
// in the operator's terms; what a statement may touch is then up to the backend's
// privilege layer (SQLite's authorizer, PostgreSQL's roles and grants).
#include "Database.h"

#include <QByteArrayView>
#include <optional>

// nullopt when the kind is allowed; otherwise what the refusal names (the keyword, or
// "?" when the text does not begin with one). `keyword` is in upper case; a keyword a
// backend does not know (TABLE on SQLite, REPLACE on PostgreSQL) is its own syntax error.
std::optional<QString> statementDenial(AccessPolicy policy, QByteArrayView keyword);
