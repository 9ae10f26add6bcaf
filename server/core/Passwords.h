#pragma once
// Operator passwords: stored only as Argon2id hashes (libsodium's crypto_pwhash_str).
#include <QString>

namespace passwords {
// A new Argon2id hash text of the password. Throws AppError if hashing fails.
QString hash(const QString &password);
// True when the password matches the stored hash; false for anything that is not a
// valid hash (an empty or clear-text value never matches).
bool verify(const QString &password, const QString &storedHash);
} // namespace passwords
