/*
 * Hashes and checks passwords through libsodium; hash and verify both call ensureSodium before
 * their first use of the library.
 */
#include "Passwords.h"
#include "Error.h"

#include <sodium.h>

#include <mutex>

namespace {
// sodium_init() returns 1 when already initialised, so only negative values count as failure. A
// failure is remembered, and each later call throws again.
void ensureSodium()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready)
        throw AppError(QStringLiteral("无法初始化密码库 libsodium"));
}
} // namespace

namespace passwords {

QString hash(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw AppError(QStringLiteral("无法计算口令的散列值：服务器内存不足"));
    // The text is NUL-terminated and includes the salt and cost settings, so verify needs nothing
    // else stored.
    return QString::fromLatin1(out);
}

bool verify(const QString &password, const QString &storedHash)
{
    // Only an Argon2id hash text can match; anything else (empty, NULL, a clear-text
    // leftover) is refused without being compared.
    if (!storedHash.startsWith(QLatin1StringView("$argon2id$")))
        return false;
    const QByteArray stored = storedHash.toLatin1();
    // A valid text leaves room for its terminator within crypto_pwhash_STRBYTES, so anything this
    // long cannot be one.
    if (stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace passwords
