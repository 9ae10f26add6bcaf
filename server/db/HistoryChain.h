#pragma once
// The chain of the change history (AuditRules.h): each entry's hash is the SHA-256,
// as lowercase hex, of the previous entry's hash (empty for the first) followed by
// '|' and each of the entry's fields in order (seq, at, username, address, tablename,
// rowkey, xsdid, action, changes), a field written as its length in UTF-8 bytes, ':'
// and its bytes, or '-' when NULL. Both backends compute the same text: SQLite through
// this code, PostgreSQL through brontide_history_hash().
#include "Database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

struct evp_md_ctx_st;

namespace history {

// The hash of one entry, fed field by field (a field is hashed where it lies, never
// copied: an entry of a thousand lines is a couple of hundred kilobytes).
class EntryDigest {
public:
    explicit EntryDigest(QByteArrayView previousHash);
    ~EntryDigest();
    void add(QByteArrayView field);
    void addNull();
    // The hash as lowercase hex; the digest is used up.
    QByteArray hex();

private:
    void update(QByteArrayView bytes);
    evp_md_ctx_st *m_context;
};

struct Verification {
    qint64 entries = 0;     // entries read
    bool intact = true;
    QString problem;        // the first entry that breaks the chain, for a person
};

// Walks the whole chain in number order. Throws DatabaseError when it cannot be read.
Verification verify(Database &db);

} // namespace history
