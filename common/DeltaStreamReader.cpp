#include "Delta.h"
#include "Cell.h"
#include "DeltaReading.h"
#include "Error.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>

#include <algorithm>
#include <limits>

using namespace deltaread;

namespace deltaread {
[[noreturn]] void throwNotCbor(QCborStreamReader &reader)
{
    throw ProtocolError(QStringLiteral("协议错误：变更日志不是合法的 CBOR（%1）").arg(reader.lastError().toString()));
}
} // namespace deltaread

namespace {
void checkReader(QCborStreamReader &reader)
{
    if (reader.lastError() != QCborError::NoError)
        throwNotCbor(reader);
}

void skipItem(QCborStreamReader &reader)
{
    // To the reader a tag is an item of its own; the item it tags goes with it.
    while (reader.isTag()) {
        if (!reader.next())
            throwNotCbor(reader);
    }
    if (!reader.next())
        throwNotCbor(reader);
}

void enterItem(QCborStreamReader &reader)
{
    if (!reader.enterContainer())
        throwNotCbor(reader);
}

void leaveItem(QCborStreamReader &reader)
{
    checkReader(reader);
    if (!reader.leaveContainer())
        throwNotCbor(reader);
}

QString readText(QCborStreamReader &reader)
{
    QString text;
    auto chunk = reader.readString();
    while (chunk.status == QCborStreamReader::Ok) {
        text += chunk.data;
        chunk = reader.readString();
    }
    if (chunk.status == QCborStreamReader::Error)
        throwNotCbor(reader);
    checkReader(reader);
    return text;
}

// A map key by its index in names; -1 (the key consumed) for any other key.
template <std::size_t N>
int readKey(QCborStreamReader &reader, const char *const (&names)[N])
{
    if (!reader.isString()) {
        skipItem(reader);
        return -1;
    }
    const QString text = readText(reader);
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1StringView(names[i]))
            return int(i);
    return -1;
}

// No container is ever built where a name or a cell belongs: QCborValue::fromCbor
// makes room for as many elements as a container's header claims before reading
// one, nested, so a few hundred bytes of headers could claim gigabytes. A container
// there is refused by every decoder anyway; it is skipped unread instead.
bool isContainer(const QCborStreamReader &reader)
{
    return reader.isArray() || reader.isMap();
}

// What namesFromCbor gives for the item, read without a value tree.
QStringList readNames(QCborStreamReader &reader)
{
    if (reader.isUndefined()) {
        skipItem(reader);
        return {};
    }
    if (!reader.isArray())
        throwNamesNotArray();
    QStringList names;
    enterItem(reader);
    while (reader.hasNext()) {
        if (!reader.isString())
            throwNameNotText();
        names.append(readText(reader));
    }
    leaveItem(reader);
    return names;
}

// What QCborValue::toString() gives for the item: any value that is not text names
// no detail field.
QString readDetailName(QCborStreamReader &reader)
{
    if (reader.isString())
        return readText(reader);
    skipItem(reader);
    return {};
}

// What cellFromCbor gives for any item, decoded through QCborValue: the rare kinds.
bool readUncommonCell(QCborStreamReader &reader, QVariant &cell)
{
    if (isContainer(reader)) {
        skipItem(reader);
        return false;
    }
    QCborValue value;
    if (reader.isTag()) {
        // The one tagged cell is a date-time: one tag over a scalar. Anything else
        // (a tag over a tag or a container) is skipped and refused.
        const QCborTag tag = reader.toTag();
        if (!reader.next())
            throwNotCbor(reader);
        if (reader.isTag() || isContainer(reader)) {
            skipItem(reader);
            return false;
        }
        const QCborValue tagged = QCborValue::fromCbor(reader);
        checkReader(reader);
        // Read back whole, so the tag turns into the kind fromCbor makes of it.
        value = QCborValue::fromCbor(QCborValue(tag, tagged).toCbor());
    } else {
        value = QCborValue::fromCbor(reader);
        checkReader(reader);
    }
    try {
        cell = cellFromCbor(value);
        return true;
    } catch (const ProtocolError &) {
        return false;
    }
}

// One cell as cellFromCbor gives it; false (the item consumed) for what it refuses.
bool readCell(QCborStreamReader &reader, QVariant &cell)
{
    switch (reader.type()) {
    case QCborStreamReader::String:
        cell = readText(reader);
        return true;
    case QCborStreamReader::Double:
        cell = reader.toDouble();
        break;
    case QCborStreamReader::UnsignedInteger:
        if (reader.toUnsignedInteger() > quint64(std::numeric_limits<qint64>::max()))
            return readUncommonCell(reader, cell);
        cell = qlonglong(reader.toUnsignedInteger());
        break;
    case QCborStreamReader::SimpleType:
        if (reader.isNull() || reader.isUndefined())
            cell = QVariant();
        else if (reader.isBool())
            cell = reader.toBool();
        else
            return readUncommonCell(reader, cell);
        break;
    default:
        return readUncommonCell(reader, cell);
    }
    skipItem(reader);
    return true;
}

// Items left to read in the change log being read.
struct Budget {
    qint64 left = kMaxDeltaItems;
    void spend(quint64 items = 1)
    {
        if (items > quint64(left))
            throwTooLarge();
        left -= qint64(items);
    }
};

ReadValues readValues(QCborStreamReader &reader, Budget &budget)
{
    ReadValues read;
    if (!reader.isArray()) {
        skipItem(reader);
        return read;
    }
    read.isArray = true;
    if (reader.isLengthKnown())
        read.values.reserve(qsizetype(std::min<quint64>(reader.length(), 1024)));
    enterItem(reader);
    while (reader.hasNext()) {
        budget.spend();
        // A reader that failed (text that is not UTF-8, data that ended) stays where it
        // is: without this each value the list announced would be read there again.
        checkReader(reader);
        if (reader.type() == QCborStreamReader::Invalid)
            throw ProtocolError(QStringLiteral("协议错误：变更日志不完整（数据提前结束）"));
        QVariant cell;
        read.cellsOk = readCell(reader, cell) && read.cellsOk;
        read.values.append(std::move(cell));
    }
    leaveItem(reader);
    return read;
}

QVariantList takeValues(ReadValues &read, qsizetype expected)
{
    if (!read.isArray || read.values.size() != expected)
        throwValueCount();
    if (!read.cellsOk)
        throw ProtocolError(QStringLiteral("协议错误：无法识别的单元格取值"));
    return std::move(read.values);
}

ReadChange readChange(QCborStreamReader &reader, bool readLines, Budget &budget)
{
    budget.spend();
    constexpr const char *kNames[] = {"id", "kind", "old", "new", "details"};
    enum { Id, Kind, Old, New, Details };
    ReadChange read;
    if (!reader.isMap()) {
        skipItem(reader);
        return read;
    }
    read.isMap = true;
    enterItem(reader);
    unsigned seen = 0; // the first of repeated keys counts
    while (reader.hasNext()) {
        const int k = readKey(reader, kNames);
        if (k < 0 || (seen & (1u << k))) {
            skipItem(reader);
            continue;
        }
        seen |= 1u << k;
        switch (k) {
        case Id:
            if (reader.isUnsignedInteger() && reader.toUnsignedInteger() <= quint64(std::numeric_limits<qint64>::max())) {
                read.idOk = true;
                read.id = qint64(reader.toUnsignedInteger());
            }
            skipItem(reader);
            break;
        case Kind:
            if (reader.isString())
                read.kind = readText(reader);
            else
                skipItem(reader);
            break;
        case Old:
            read.oldValues = readValues(reader, budget);
            break;
        case New:
            read.newValues = readValues(reader, budget);
            break;
        case Details:
            if (reader.isUndefined()) {
                skipItem(reader);
            } else if (!reader.isArray()) {
                read.details = ReadChange::Details::NotArray;
                skipItem(reader);
            } else {
                read.details = ReadChange::Details::Array;
                if (!readLines) {
                    skipItem(reader); // refused below whatever it holds
                    break;
                }
                enterItem(reader);
                while (reader.hasNext())
                    read.lines.append(readChange(reader, false, budget));
                leaveItem(reader);
            }
            break;
        }
    }
    leaveItem(reader);
    return read;
}

// The checks of changesFromCbor, in its order, on changes read from a stream.
QList<DeltaChange> takeChanges(QList<ReadChange> &reads, qsizetype fieldCount, qsizetype detailCount,
                               bool allowDetails, QSet<qint64> &ids)
{
    using Kind = DeltaChange::Kind;
    QList<DeltaChange> changes;
    changes.reserve(reads.size());
    for (ReadChange &read : reads) {
        if (!read.isMap)
            throwNotChangeMap();
        if (!read.idOk)
            throwMissingId();
        if (ids.contains(read.id))
            throwDuplicateId();
        ids.insert(read.id);
        DeltaChange change;
        change.id = read.id;
        const int k = kindIndex(read.kind);
        if (k < 0)
            throwUnknownKind(read.kind);
        change.kind = Kind(k);
        if (change.kind != Kind::Insert)
            change.oldValues = takeValues(read.oldValues, fieldCount);
        if (change.kind == Kind::Insert || change.kind == Kind::Modify)
            change.newValues = takeValues(read.newValues, fieldCount);
        if (read.details != ReadChange::Details::Absent) {
            if (!allowDetails)
                throwNestedDetails();
            if (read.details == ReadChange::Details::NotArray)
                throwNotChangeList();
            change.details = takeChanges(read.lines, detailCount, 0, false, ids);
        }
        changes.append(std::move(change));
    }
    return changes;
}
} // namespace

namespace deltaread {
Delta finishDelta(QStringList fields, QString detailField, QStringList detailFields, QList<ReadChange> &changes)
{
    Delta delta;
    delta.fields = std::move(fields);
    delta.detailField = std::move(detailField);
    delta.detailFields = std::move(detailFields);
    QSet<qint64> ids;
    delta.changes = takeChanges(changes, delta.fields.size(), delta.detailFields.size(), !delta.detailField.isEmpty(), ids);
    return delta;
}
} // namespace deltaread

Delta readDelta(QCborStreamReader &reader)
{
    constexpr const char *kNames[] = {"fields", "detailField", "detailFields", "changes"};
    enum { Fields, DetailField, DetailFields, Changes };
    if (!reader.isMap()) {
        checkReader(reader);
        throwNotDeltaMap();
    }
    // The small parts are judged exactly as deltaFromCbor judges them.
    QStringList fieldNames;
    QString detailName;
    QStringList detailNames;
    bool changesIsArray = false;
    QList<ReadChange> changes;
    Budget budget;
    unsigned seen = 0;
    enterItem(reader);
    while (reader.hasNext()) {
        const int k = readKey(reader, kNames);
        if (k < 0 || (seen & (1u << k))) {
            skipItem(reader);
            continue;
        }
        seen |= 1u << k;
        switch (k) {
        case Fields:
            fieldNames = readNames(reader);
            break;
        case DetailField:
            detailName = readDetailName(reader);
            break;
        case DetailFields:
            detailNames = readNames(reader);
            break;
        case Changes:
            if (!reader.isArray()) {
                skipItem(reader);
                break;
            }
            changesIsArray = true;
            enterItem(reader);
            while (reader.hasNext())
                changes.append(readChange(reader, true, budget));
            leaveItem(reader);
            break;
        }
        checkReader(reader);
    }
    leaveItem(reader);

    if (!changesIsArray)
        throwNotChangeList();
    return finishDelta(std::move(fieldNames), std::move(detailName), std::move(detailNames), changes);
}
