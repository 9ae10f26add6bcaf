#pragma once
// What each AccessPolicy lets a statement do, decided per authorizer call of SQLite
// (sqlite3_set_authorizer). Whitelists: anything not named as allowed is refused.
#include "Database.h"

#include <optional>

// nullopt when the action is allowed; otherwise a short reason for the person who
// sent the statement (never a stored value). action and the two texts are those of
// SQLite's authorizer callback; the texts may be null.
std::optional<QString> accessDenial(AccessPolicy policy, int action, const char *arg1, const char *arg2);

// The kinds of statement a policy runs at all, by the statement's first keyword
// ("SELECT", "INSERT", ...). Some statements (a bare REINDEX) never reach the
// authorizer, so this check comes first. nullopt when allowed.
std::optional<QString> statementDenial(AccessPolicy policy, const QByteArray &keyword);
