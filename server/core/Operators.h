#pragma once
// The operators of table user1: login check, password change and the administrator's
// "add operator". Passwords are stored only as Argon2id hashes (Passwords.h). Each
// function reads user1.password1 with the database's unrestricted policy and puts the
// caller's policy back before it returns, also when it throws.
#include "Database.h"

#include <QString>

namespace operators {

// True when an operator of exactly this name exists and the password matches its hash.
// Throws DatabaseError when the database fails.
bool checkLogin(Database &db, const QString &username, const QString &password);
// Makes the hash that unknown names are checked against, once per process; otherwise
// the first unknown name's check also pays for making it, and its answer comes late.
void prepareLoginChecks();

// Stores a new hash for the one operator named; throws AppError when no such operator
// exists (deleted meanwhile).
void changePassword(Database &db, const QString &username, const QString &newPassword);

// Refuses an empty password for a new operator, or one set anew, with AppError: the
// text --add-operator and the operator window both show.
void requirePassword(const QString &password);

// True when an operator of exactly this name exists.
bool exists(Database &db, const QString &username);

enum class AddResult { Added, PasswordReplaced };
// Adds the operator, or replaces the password when the name already exists.
// An empty name or an empty password is refused with AppError.
AddResult addOrReset(Database &db, const QString &username, const QString &password);

} // namespace operators
