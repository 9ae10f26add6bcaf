#pragma once
// What each AccessPolicy lets a statement do, decided per authorizer call of SQLite
// (sqlite3_set_authorizer). Whitelists: anything not named as allowed is refused.
#include "Database.h"

#include <optional>

// nullopt when the action is allowed; otherwise a short reason for the person who
// sent the statement (never a stored value). action and the two texts are those of
// SQLite's authorizer callback; the texts may be null. `source` is the trigger or view
// the action comes from (null for the statement's own text): the change history is
// read through its view and written by its triggers only.
std::optional<QString> accessDenial(AccessPolicy policy, int action, const char *arg1, const char *arg2,
                                    const char *source = nullptr);

