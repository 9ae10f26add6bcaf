/*
 * Computes and checks the hash chain over the change history. EntryDigest feeds OpenSSL's SHA-256
 * one field at a time: the constructor takes the previous hash, add or addNull follows for each
 * field in order, and hex ends it. verify rebuilds every entry's hash this way and stops at the
 * first that does not fit.
 */
#include "HistoryChain.h"

#include <openssl/evp.h>

#include <cstdio>

namespace history {

namespace {
[[noreturn]] void digestFailed()
{
    throw DatabaseError(QStringLiteral("无法计算修改记录的校验值（SHA-256）"));
}
} // namespace

EntryDigest::EntryDigest(QByteArrayView previousHash)
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing a null one does nothing.
        EVP_MD_CTX_free(m_context);
        digestFailed();
    }
    update(previousHash);
    update("|");
}

EntryDigest::~EntryDigest()
{
    EVP_MD_CTX_free(m_context);
}

void EntryDigest::update(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && EVP_DigestUpdate(m_context, bytes.data(), size_t(bytes.size())) != 1)
        digestFailed();
}

void EntryDigest::add(QByteArrayView field)
{
    char length[24];
    // The length prefix keeps field borders in the hash: "ab", "c" gives 2:ab1:c, while "a", "bc"
    // gives 1:a2:bc. An empty field is 0: and so differs from NULL.
    const int n = std::snprintf(length, sizeof length, "%lld:", static_cast<long long>(field.size()));
    update(QByteArrayView(length, n));
    update(field);
}

void EntryDigest::addNull()
{
    update("-");
}

QByteArray EntryDigest::hex()
{
    // Finalising ends the context, so call this once, after the last field.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context, digest, &size) != 1)
        digestFailed();
    return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
}

Verification verify(Database &db)
{
    auto rows = db.prepare(QStringLiteral("SELECT seq, at, username, address, tablename, rowkey, xsdid, action, changes, hash "
                                          "FROM brontide_history WHERE seq > 0 ORDER BY seq"));
    Verification result;
    QByteArray previous;
    qint64 expected = 1;
    while (rows->next()) {
        const qint64 seq = rows->int64(0);
        ++result.entries;
        // Numbers must run 1, 2, 3 without gaps. If 4 is expected and 6 is read, entry 4 is
        // reported missing, with 6 following 3; a number below the expected one is a repeat.
        if (seq != expected) {
            result.intact = false;
            result.problem = seq > expected
                                 ? QStringLiteral("修改记录第 %1 条缺失（已被删除）：第 %2 条之后是第 %3 条")
                                       .arg(expected).arg(expected - 1).arg(seq)
                                 : QStringLiteral("修改记录第 %1 条的编号重复或次序错乱").arg(seq);
            return result;
        }
        EntryDigest digest(previous);
        digest.add(QByteArray::number(seq));
        for (int column = 1; column <= 8; ++column) {
            const QByteArrayView text = rows->utf8(column);
            // A null data pointer stands for SQL NULL, an empty text has a non-null one; the two
            // hash differently.
            if (text.data() == nullptr)
                digest.addNull();
            else
                digest.add(text);
        }
        const QByteArray stored = rows->utf8(9).toByteArray().trimmed();
        const QByteArray computed = digest.hex();
        if (stored != computed) {
            result.intact = false;
            result.problem = QStringLiteral("修改记录第 %1 条（%2，%3 %4）与校验值不符：此条被改动，"
                                            "或它之前的记录被删除、插入或调换了次序")
                                 .arg(seq)
                                 .arg(QString::fromUtf8(rows->utf8(1)), QString::fromUtf8(rows->utf8(4)),
                                      QString::fromUtf8(rows->utf8(5)));
            return result;
        }
        // Equal to the computed hash at this point, so the next entry is checked against a
        // verified link.
        previous = stored;
        ++expected;
    }
    return result;
}

} // namespace history
