#pragma once
// Internal to the Delta*.cpp files; not part of the public API (that is Delta.h).
// What the tree form, the stream reader and the fast decoder share: the kind names,
// the refusals they word alike, and a change entry as read from bytes, which both
// byte readers hand to the same checks (finishDelta).
#include "Delta.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QCborStreamReader;
class QCborValue;

namespace deltaread {

// Changes (root and lines) and cells one change log may hold, checked while it is
// read, before anything is kept: memory per request stays a small multiple of its
// size. An invoice of a thousand lines holds about ten thousand.
inline constexpr qint64 kMaxDeltaItems = 100000;
[[noreturn]] void throwTooLarge();

// Indexed by DeltaChange::Kind.
inline constexpr const char *kKindNames[] = {"unchanged", "insert", "modify", "delete"};

// The index of kind in kKindNames; -1 for any other text.
int kindIndex(const QString &kind);
// A list of field names; none when value is undefined.
QStringList namesFromCbor(const QCborValue &value);

[[noreturn]] void throwValueCount();
[[noreturn]] void throwNotChangeList();
[[noreturn]] void throwNotChangeMap();
[[noreturn]] void throwMissingId();
[[noreturn]] void throwDuplicateId();
[[noreturn]] void throwUnknownKind(const QString &kind);
[[noreturn]] void throwNestedDetails();
[[noreturn]] void throwNotDeltaMap();
[[noreturn]] void throwNamesNotArray();
[[noreturn]] void throwNameNotText();
[[noreturn]] void throwNotCbor(QCborStreamReader &reader);

// A value list as read, judged only once the change's kind and the field count are known.
struct ReadValues {
    bool isArray = false;
    bool cellsOk = true;
    QVariantList values; // one entry per element, refused cells included
};

// One entry of a change list as read. The checks deltaFromCbor makes wait until the
// whole delta is read: the field names may come after the changes.
struct ReadChange {
    enum class Details : quint8 { Absent, NotArray, Array };
    bool isMap = false;
    bool idOk = false;
    qint64 id = 0;
    QString kind; // empty when missing or not text
    ReadValues oldValues;
    ReadValues newValues;
    Details details = Details::Absent;
    QList<ReadChange> lines; // read for a root change only
};

// The delta from its parts as read, with the checks deltaFromCbor makes, in its order.
Delta finishDelta(QStringList fields, QString detailField, QStringList detailFields, QList<ReadChange> &changes);

} // namespace deltaread
