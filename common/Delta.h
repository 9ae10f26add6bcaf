#pragma once
// A change log as it travels to the server and the answer that comes back.
// Each root change names its kind and carries the values as fetched ("old") and as
// changed ("new"), in the order of the field names; line changes travel nested under
// their header. Ids are unique across the whole delta, root and nested alike, so the
// answer can name each refused change. A deleted header may list the lines its client
// showed, as unchanged lines; a list that is there but empty says "shown with no
// lines", which is not the same as no list at all.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <string>

class QCborStreamReader;
class QCborValue;

struct DeltaChange {
    enum class Kind : quint8 { Unchanged, Insert, Modify, Delete };
    // The kinds as the change log names them, indexed by Kind.
    static constexpr const char *kKindNames[] = {"unchanged", "insert", "modify", "delete"};
    qint64 id = 0;
    Kind kind = Kind::Unchanged; // Unchanged: a header that only carries line changes
    QVariantList oldValues;      // Modify, Delete, Unchanged
    QVariantList newValues;      // Insert, Modify
    QList<DeltaChange> details;  // line changes (header provider only)
    // The change carries a list of lines even when `details` is empty: for a header
    // delete, the client showed the header with no lines. Without it an empty `details`
    // travels as no list.
    bool linesListed = false;
    bool listsLines() const { return linesListed || !details.isEmpty(); }
};
bool operator==(const DeltaChange &a, const DeltaChange &b);

struct Delta {
    QStringList fields;        // root field names (nested field excluded)
    QString detailField;       // e.g. "ADOQueryxsdzb"; empty when there are no lines
    QStringList detailFields;  // line field names
    QList<DeltaChange> changes;
    bool operator==(const Delta &) const = default;
};

// The encoding, written straight into bytes (a change log of a thousand lines builds
// no value tree).
QByteArray encodeDelta(const Delta &delta);
// The same bytes appended to `out` (a request that carries the change log).
void appendDelta(std::string &out, const Delta &delta);
// The one reader of the encoding, for every program. Throws ProtocolError on
// malformed input: CBOR that does not parse, an unknown kind, value counts that do not
// match the field names, a duplicate id, lines under a change log without a detail
// field, more than 100,000 changes and cells. The first reads exactly one data item
// that fills `encoded`, straight from the bytes where they are encoded as our own
// peers encode them; the second reads the item at the reader's position and leaves the
// reader after it.
Delta readDelta(QByteArrayView encoded);
Delta readDelta(QCborStreamReader &reader);

struct ApplyResult {
    struct Failure {
        qint64 id = 0;
        QString message;
        // The change met a row that someone else changed or deleted since it was
        // fetched (or, for an invoice's delete, lines the client did not show).
        bool conflict = false;
        bool operator==(const Failure &) const = default;
    };
    int errorCount = 0;
    bool committed = true; // false: the transaction was rolled back, nothing was stored
    QList<Failure> errors;
    bool operator==(const ApplyResult &) const = default;
};

QCborValue applyResultToCbor(const ApplyResult &result);
ApplyResult applyResultFromCbor(const QCborValue &value);
