/*
 * Turns a Delta into a CBOR map and back through mirrored pairs of helpers. Writing goes from
 * deltaToCbor to changesToCbor, which calls itself for the lines listed under a change. Reading
 * goes from deltaFromCbor to changesFromCbor and checks shape as it goes: the field names are read
 * first, because their number fixes how many values each change must carry. One set of ids is
 * shared by both levels of the reading. The helpers' own checks fail through refuse(), so a caller
 * gets either a whole Delta or an exception.
 */
#include "DeltaTree.h"
#include "Cell.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QSet>

namespace {
QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}

[[noreturn]] void refuse(const char *what)
{
    throw ProtocolError(QStringLiteral("tree: %1").arg(QLatin1StringView(what)));
}

QStringList namesFromCbor(const QCborValue &value)
{
    // A missing key reads as an empty list, which is what deltaToCbor leaves behind when there is
    // no detail field.
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        refuse("names not an array");
    QStringList names;
    for (const QCborValue &name : value.toArray()) {
        if (!name.isString())
            refuse("name not text");
        names.append(name.toString());
    }
    return names;
}

QCborArray valuesToCbor(const QVariantList &values)
{
    QCborArray array;
    for (const QVariant &v : values)
        array.append(cellToCbor(v));
    return array;
}

QVariantList valuesFromCbor(const QCborValue &value, qsizetype expected)
{
    // An absent "old" or "new" key arrives here as undefined, which is no array, so it is refused
    // like a wrong count.
    if (!value.isArray() || value.toArray().size() != expected)
        refuse("value count");
    QVariantList values;
    values.reserve(expected);
    for (const QCborValue &cell : value.toArray())
        values.append(cellFromCbor(cell));
    return values;
}

QCborArray changesToCbor(const QList<DeltaChange> &changes)
{
    QCborArray array;
    for (const DeltaChange &change : changes) {
        QCborMap map;
        map.insert(key("id"), change.id);
        map.insert(key("kind"), QString::fromLatin1(DeltaChange::kKindNames[int(change.kind)]));
        // An insert has no earlier values and only an insert or a modify has new ones; the reader
        // asks for exactly the same keys by kind.
        if (change.kind != DeltaChange::Kind::Insert)
            map.insert(key("old"), valuesToCbor(change.oldValues));
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            map.insert(key("new"), valuesToCbor(change.newValues));
        if (change.listsLines())
            map.insert(key("details"), changesToCbor(change.details));
        array.append(map);
    }
    return array;
}

// Reads one level of changes. With 3 fields and 2 detail fields, a change needs 3 values per list,
// while the lines under it are read by a nested call that expects 2 and allows no further details.
// The ids set is passed by reference, so a line may not reuse the id of a change or of a line
// elsewhere in the log.
QList<DeltaChange> changesFromCbor(const QCborValue &value, qsizetype fieldCount, qsizetype detailCount,
                                   bool allowDetails, QSet<qint64> &ids)
{
    if (!value.isArray())
        refuse("changes not an array");
    QList<DeltaChange> changes;
    for (const QCborValue &entry : value.toArray()) {
        if (!entry.isMap())
            refuse("change not a map");
        const QCborMap map = entry.toMap();
        DeltaChange change;
        const QCborValue id = map.value(key("id"));
        if (!id.isInteger() || id.toInteger() < 0)
            refuse("missing id");
        change.id = id.toInteger();
        if (ids.contains(change.id))
            refuse("duplicate id");
        ids.insert(change.id);
        const QString kind = map.value(key("kind")).toString();
        // The position of the name in kKindNames is the enum value, so the table and Kind must
        // keep the same order.
        int k = -1;
        for (int i = 0; i < 4 && k < 0; ++i)
            if (kind == QLatin1StringView(DeltaChange::kKindNames[i]))
                k = i;
        if (k < 0)
            refuse("unknown kind");
        change.kind = DeltaChange::Kind(k);
        if (change.kind != DeltaChange::Kind::Insert)
            change.oldValues = valuesFromCbor(map.value(key("old")), fieldCount);
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            change.newValues = valuesFromCbor(map.value(key("new")), fieldCount);
        const QCborValue details = map.value(key("details"));
        // Presence of the key is what counts: an empty array still sets linesListed, which keeps
        // "no lines" apart from "lines not given".
        if (!details.isUndefined()) {
            if (!allowDetails)
                refuse("nested lines");
            change.details = changesFromCbor(details, detailCount, 0, false, ids);
            change.linesListed = true;
        }
        changes.append(change);
    }
    return changes;
}
} // namespace

QCborValue deltaToCbor(const Delta &delta)
{
    QCborMap map;
    map.insert(key("fields"), QCborArray::fromStringList(delta.fields));
    if (!delta.detailField.isEmpty()) {
        map.insert(key("detailField"), delta.detailField);
        map.insert(key("detailFields"), QCborArray::fromStringList(delta.detailFields));
    }
    map.insert(key("changes"), changesToCbor(delta.changes));
    return map;
}

Delta deltaFromCbor(const QCborValue &value)
{
    if (!value.isMap())
        refuse("not a map");
    const QCborMap map = value.toMap();
    Delta delta;
    delta.fields = namesFromCbor(map.value(key("fields")));
    delta.detailField = map.value(key("detailField")).toString();
    delta.detailFields = namesFromCbor(map.value(key("detailFields")));
    QSet<qint64> ids;
    delta.changes = changesFromCbor(map.value(key("changes")), delta.fields.size(), delta.detailFields.size(),
                                    !delta.detailField.isEmpty(), ids);
    return delta;
}
