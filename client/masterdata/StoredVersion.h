#pragma once
// A save or delete that met a record someone else changed or deleted since it was
// fetched: how the operator names that record, the version the server holds now,
// and taking that version as the base of what the operator typed, so a second save
// can go through. Works on any root client dataset; reads through a dataset of its
// own over the general-purpose provider, so no shared set's rows or command text
// change.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <utility>

class ClientDataSet;

// What the windows call a record and where it is stored.
struct RecordIdentity {
    QString noun;     // "客户"
    QString table;    // "kh"
    QString keyField; // "khid"
    // Field and caption, in the order the window shows them.
    QList<std::pair<QString, QString>> captions;
};

namespace StoredVersion {

// Whether the last apply of `set` was refused because someone else changed or
// deleted a row it relied on.
bool conflicted(const ClientDataSet &set);
// The server's text for the first refusal of the last apply of `set` (empty: none).
QString firstRefusal(const ClientDataSet &set);

// "客户“K01”": the noun and the current record's key as fetched (as typed for a
// record not stored yet).
QString nameOf(const ClientDataSet &set, const RecordIdentity &identity);
QVariant fetchedKey(const ClientDataSet &set, const RecordIdentity &identity);

// The stored row with that key as "caption：value" lines; nothing when it is gone.
std::optional<QStringList> storedLines(const ClientDataSet &set, const RecordIdentity &identity, const QVariant &key);

// The current record as typed: field and value, every field with `all`, otherwise the
// fields whose value differs from the fetched one (every field of a new record).
using TypedValues = QList<std::pair<QString, QVariant>>;
TypedValues typedValues(const ClientDataSet &set, bool all);

// Drops the set's pending changes, fetches it again and opens the record with that
// key for changes with the fields the operator changed written over it; when it is
// gone, a new record with everything typed. Returns true when the stored record was
// found.
bool rebase(ClientDataSet &set, const RecordIdentity &identity, const QVariant &key);

} // namespace StoredVersion
