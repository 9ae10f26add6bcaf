#include "Delta.h"
#include "Cell.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {
constexpr const char *kKindNames[] = {"unchanged", "insert", "modify", "delete"};

QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}

int kindIndex(const QString &kind)
{
    for (int i = 0; i < 4; ++i)
        if (kind == QLatin1StringView(kKindNames[i]))
            return i;
    return -1;
}

[[noreturn]] void throwValueCount()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录的取值个数与字段个数不符"));
}

[[noreturn]] void throwNotChangeList()
{
    throw ProtocolError(QStringLiteral("协议错误：变更列表不是数组"));
}

[[noreturn]] void throwNotChangeMap()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录不是映射"));
}

[[noreturn]] void throwMissingId()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录缺少编号"));
}

[[noreturn]] void throwDuplicateId()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录编号重复"));
}

[[noreturn]] void throwUnknownKind(const QString &kind)
{
    throw ProtocolError(QStringLiteral("协议错误：未知的变更类型 %1").arg(kind));
}

[[noreturn]] void throwNestedDetails()
{
    throw ProtocolError(QStringLiteral("协议错误：明细变更不能再嵌套"));
}

[[noreturn]] void throwNotDeltaMap()
{
    throw ProtocolError(QStringLiteral("协议错误：变更日志不是映射"));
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
    if (!value.isArray() || value.toArray().size() != expected)
        throwValueCount();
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
        map.insert(key("kind"), QString::fromLatin1(kKindNames[int(change.kind)]));
        if (change.kind != DeltaChange::Kind::Insert)
            map.insert(key("old"), valuesToCbor(change.oldValues));
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            map.insert(key("new"), valuesToCbor(change.newValues));
        if (!change.details.isEmpty())
            map.insert(key("details"), changesToCbor(change.details));
        array.append(map);
    }
    return array;
}

QList<DeltaChange> changesFromCbor(const QCborValue &value, qsizetype fieldCount, qsizetype detailCount,
                                   bool allowDetails, QSet<qint64> &ids)
{
    if (!value.isArray())
        throwNotChangeList();
    QList<DeltaChange> changes;
    for (const QCborValue &entry : value.toArray()) {
        if (!entry.isMap())
            throwNotChangeMap();
        const QCborMap map = entry.toMap();
        DeltaChange change;
        const QCborValue id = map.value(key("id"));
        if (!id.isInteger() || id.toInteger() < 0)
            throwMissingId();
        change.id = id.toInteger();
        if (ids.contains(change.id))
            throwDuplicateId();
        ids.insert(change.id);
        const QString kind = map.value(key("kind")).toString();
        const int k = kindIndex(kind);
        if (k < 0)
            throwUnknownKind(kind);
        change.kind = DeltaChange::Kind(k);
        if (change.kind != DeltaChange::Kind::Insert)
            change.oldValues = valuesFromCbor(map.value(key("old")), fieldCount);
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            change.newValues = valuesFromCbor(map.value(key("new")), fieldCount);
        const QCborValue details = map.value(key("details"));
        if (!details.isUndefined()) {
            if (!allowDetails)
                throwNestedDetails();
            change.details = changesFromCbor(details, detailCount, 0, false, ids);
        }
        changes.append(change);
    }
    return changes;
}

QStringList namesFromCbor(const QCborValue &value)
{
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("协议错误：字段名列表不是数组"));
    QStringList names;
    for (const QCborValue &name : value.toArray()) {
        if (!name.isString())
            throw ProtocolError(QStringLiteral("协议错误：字段名不是文本"));
        names.append(name.toString());
    }
    return names;
}

// ---------------------------------------------------------------- streaming form

// The encoding deltaToCbor(...).toCbor() gives, written straight into bytes: the
// shortest heads, definite lengths, 8-byte doubles, the cells as cellToCbor makes them.
class Encoder {
public:
    std::string bytes;

    void head(quint8 major, quint64 value)
    {
        char buffer[9];
        bytes.append(buffer, headBytes(major, value, buffer));
    }
    void key(const char *ascii)
    {
        const std::size_t size = std::strlen(ascii);
        head(3, size);
        bytes.append(ascii, size);
    }
    void text(QStringView value)
    {
        // Encode after room for the longest head, then close the gap.
        const std::size_t at = bytes.size();
        bytes.resize(at + 9 + std::size_t(m_utf8.requiredSpace(value.size())));
        char *start = bytes.data() + at + 9;
        const std::size_t size = std::size_t(m_utf8.appendToBuffer(start, value) - start);
        char buffer[9];
        const int headSize = headBytes(3, size, buffer);
        std::memcpy(bytes.data() + at, buffer, std::size_t(headSize));
        std::memmove(bytes.data() + at + headSize, start, size);
        bytes.resize(at + std::size_t(headSize) + size);
    }
    void integer(qint64 value)
    {
        if (value >= 0)
            head(0, quint64(value));
        else
            head(1, quint64(-1 - value));
    }
    void real(double value)
    {
        quint64 bits;
        std::memcpy(&bits, &value, sizeof bits);
        char buffer[9];
        buffer[0] = char(0xfb);
        for (int i = 0; i < 8; ++i)
            buffer[1 + i] = char(bits >> (56 - 8 * i));
        bytes.append(buffer, 9);
    }
    void cell(const QVariant &value)
    {
        if (!value.isValid() || value.isNull()) {
            bytes.push_back(char(0xf6));
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            bytes.push_back(char(value.toBool() ? 0xf5 : 0xf4));
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UInt:
        case QMetaType::UShort:
            integer(value.toLongLong());
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            real(value.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray blob = value.toByteArray();
            head(2, quint64(blob.size()));
            bytes.append(blob.constData(), std::size_t(blob.size()));
            return;
        }
        case QMetaType::QDateTime:
        case QMetaType::QDate:
        case QMetaType::QTime:
            head(6, quint64(QCborKnownTags::DateTimeString));
            text(value.toDateTime().toString(Qt::ISODateWithMs));
            return;
        case QMetaType::QString:
            text(*static_cast<const QString *>(value.constData()));
            return;
        default:
            text(value.toString());
        }
    }
    void values(const QVariantList &list)
    {
        head(4, quint64(list.size()));
        for (const QVariant &v : list)
            cell(v);
    }
    void names(const QStringList &list)
    {
        head(4, quint64(list.size()));
        for (const QString &name : list)
            text(name);
    }
    void changes(const QList<DeltaChange> &list)
    {
        using Kind = DeltaChange::Kind;
        head(4, quint64(list.size()));
        for (const DeltaChange &change : list) {
            const bool hasOld = change.kind != Kind::Insert;
            const bool hasNew = change.kind == Kind::Insert || change.kind == Kind::Modify;
            const bool hasDetails = !change.details.isEmpty();
            head(5, 2 + quint64(hasOld) + quint64(hasNew) + quint64(hasDetails));
            key("id");
            integer(change.id);
            key("kind");
            key(kKindNames[int(change.kind)]);
            if (hasOld) {
                key("old");
                values(change.oldValues);
            }
            if (hasNew) {
                key("new");
                values(change.newValues);
            }
            if (hasDetails) {
                key("details");
                changes(change.details);
            }
        }
    }

private:
    static int headBytes(quint8 major, quint64 value, char *out)
    {
        const char type = char(major << 5);
        int size = 0;
        if (value < 24) {
            out[0] = char(type | char(value));
            return 1;
        }
        if (value <= 0xff) {
            out[0] = char(type | 24);
            size = 1;
        } else if (value <= 0xffff) {
            out[0] = char(type | 25);
            size = 2;
        } else if (value <= 0xffffffffu) {
            out[0] = char(type | 26);
            size = 4;
        } else {
            out[0] = char(type | 27);
            size = 8;
        }
        for (int i = 0; i < size; ++i)
            out[1 + i] = char(value >> (8 * (size - 1 - i)));
        return 1 + size;
    }

    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringConverter::Flag::Stateless};
};

[[noreturn]] void throwNotCbor(QCborStreamReader &reader)
{
    throw ProtocolError(QStringLiteral("协议错误：变更日志不是合法的 CBOR（%1）").arg(reader.lastError().toString()));
}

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

// What cellFromCbor gives for any item, decoded through QCborValue: the rare kinds.
bool readUncommonCell(QCborStreamReader &reader, QVariant &cell)
{
    const QCborValue value = QCborValue::fromCbor(reader);
    checkReader(reader);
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

// A value list as read, judged only once the change's kind and the field count are known.
struct ReadValues {
    bool isArray = false;
    bool cellsOk = true;
    QVariantList values; // one entry per element, refused cells included
};

ReadValues readValues(QCborStreamReader &reader)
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

ReadChange readChange(QCborStreamReader &reader, bool readLines)
{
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
            read.oldValues = readValues(reader);
            break;
        case New:
            read.newValues = readValues(reader);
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
                    read.lines.append(readChange(reader, false));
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

// Reads the encoding our own peers write (definite lengths, text keys, plain cells)
// straight from the bytes. Anything else, well-formed or not, makes it give up, and
// QCborStreamReader judges the bytes instead: this is only a shortcut to the same
// result, never a second opinion.
class FastDecoder {
public:
    explicit FastDecoder(QByteArrayView bytes)
        : m_p(reinterpret_cast<const uchar *>(bytes.data())), m_end(m_p + bytes.size()) {}

    std::optional<Delta> delta()
    {
        constexpr const char *kNames[] = {"fields", "detailField", "detailFields", "changes"};
        enum { Fields, DetailField, DetailFields, Changes };
        quint64 entries = 0;
        if (!container(5, entries))
            return std::nullopt;
        QStringList fields, detailFields;
        QString detailField;
        QList<ReadChange> changes;
        unsigned seen = 0;
        for (quint64 i = 0; i < entries; ++i) {
            int k = -1;
            if (!key(kNames, k))
                return std::nullopt;
            if (k < 0 || (seen & (1u << k))) {
                if (!skip(0))
                    return std::nullopt;
                continue;
            }
            seen |= 1u << k;
            bool ok = false;
            switch (k) {
            case Fields:
                ok = names(fields);
                break;
            case DetailField:
                ok = text(detailField);
                break;
            case DetailFields:
                ok = names(detailFields);
                break;
            case Changes: {
                quint64 count = 0;
                ok = container(4, count);
                for (quint64 c = 0; ok && c < count; ++c) {
                    changes.append(ReadChange());
                    ok = change(changes.last(), true);
                }
                break;
            }
            }
            if (!ok)
                return std::nullopt;
        }
        // A delta without a change list is refused; the reader words that.
        if (!(seen & (1u << Changes)) || m_p != m_end)
            return std::nullopt;
        return finishDelta(std::move(fields), std::move(detailField), std::move(detailFields), changes);
    }

private:
    bool head(quint8 &major, quint8 &info, quint64 &arg)
    {
        if (m_p == m_end)
            return false;
        major = *m_p >> 5;
        info = *m_p & 31;
        ++m_p;
        if (info < 24) {
            arg = info;
            return true;
        }
        const int size = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (size == 0 || m_end - m_p < size) // indefinite lengths and reserved values: not here
            return false;
        arg = 0;
        for (int i = 0; i < size; ++i)
            arg = arg << 8 | *m_p++;
        return true;
    }
    bool container(quint8 wanted, quint64 &count)
    {
        quint8 major, info;
        return head(major, info, count) && major == wanted;
    }
    bool utf8(QByteArrayView &out)
    {
        quint8 major, info;
        quint64 size;
        if (!head(major, info, size) || major != 3 || quint64(m_end - m_p) < size)
            return false;
        out = QByteArrayView(reinterpret_cast<const char *>(m_p), qsizetype(size));
        m_p += size;
        return out.isValidUtf8();
    }
    bool text(QString &out)
    {
        QByteArrayView bytes;
        if (!utf8(bytes))
            return false;
        out = QString::fromUtf8(bytes);
        return true;
    }
    template <std::size_t N>
    bool key(const char *const (&names)[N], int &index)
    {
        QByteArrayView bytes;
        if (!utf8(bytes))
            return false;
        index = -1;
        for (std::size_t i = 0; i < N && index < 0; ++i)
            if (bytes == names[i])
                index = int(i);
        return true;
    }
    bool names(QStringList &out)
    {
        quint64 count = 0;
        if (!container(4, count))
            return false;
        for (quint64 i = 0; i < count; ++i) {
            out.append(QString());
            if (!text(out.last()))
                return false;
        }
        return true;
    }
    // One item with all it holds, checked as the reader checks what it skips.
    bool skip(int depth)
    {
        quint8 major, info;
        quint64 arg;
        if (depth > 32 || !head(major, info, arg))
            return false;
        switch (major) {
        case 0:
        case 1:
            return true;
        case 2:
            if (quint64(m_end - m_p) < arg)
                return false;
            m_p += arg;
            return true;
        case 3: {
            m_p -= 1 + (info < 24 ? 0 : info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : 8);
            QByteArrayView ignored;
            return utf8(ignored);
        }
        case 4:
        case 5:
            for (quint64 i = 0; i < arg; ++i) {
                if (!skip(depth + 1) || (major == 5 && !skip(depth + 1)))
                    return false;
            }
            return true;
        case 6:
            return skip(depth + 1);
        default: // false, true, null, undefined and the floats; no other simple values here
            return (info >= 20 && info <= 23) || info >= 25;
        }
    }
    bool cell(QVariant &out)
    {
        quint8 major, info;
        quint64 arg;
        const uchar *start = m_p;
        if (!head(major, info, arg))
            return false;
        switch (major) {
        case 0:
            if (arg > quint64(std::numeric_limits<qint64>::max()))
                return false;
            out = qlonglong(arg);
            return true;
        case 1:
            if (arg >= quint64(std::numeric_limits<qint64>::max()))
                return false;
            out = qlonglong(-1 - qint64(arg));
            return true;
        case 3: {
            m_p = start;
            QString value;
            if (!text(value))
                return false;
            out = value;
            return true;
        }
        case 7:
            if (info == 20 || info == 21) {
                out = info == 21;
                return true;
            }
            if (info == 22 || info == 23) {
                out = QVariant();
                return true;
            }
            if (info == 27) {
                double value;
                std::memcpy(&value, &arg, sizeof value);
                out = value;
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    bool values(ReadValues &out)
    {
        quint64 count = 0;
        if (!container(4, count))
            return false;
        out.isArray = true;
        out.values.reserve(qsizetype(std::min<quint64>(count, 1024)));
        for (quint64 i = 0; i < count; ++i) {
            out.values.append(QVariant());
            if (!cell(out.values.last()))
                return false;
        }
        return true;
    }
    bool change(ReadChange &out, bool readLines)
    {
        constexpr const char *kNames[] = {"id", "kind", "old", "new", "details"};
        enum { Id, Kind, Old, New, Details };
        quint64 entries = 0;
        if (!container(5, entries))
            return false;
        out.isMap = true;
        unsigned seen = 0;
        for (quint64 i = 0; i < entries; ++i) {
            int k = -1;
            if (!key(kNames, k))
                return false;
            if (k < 0 || (seen & (1u << k))) {
                if (!skip(0))
                    return false;
                continue;
            }
            seen |= 1u << k;
            bool ok = true;
            switch (k) {
            case Id:
                if (m_p != m_end && (*m_p >> 5) == 0) {
                    quint8 major, info;
                    quint64 id;
                    ok = head(major, info, id);
                    out.idOk = id <= quint64(std::numeric_limits<qint64>::max());
                    out.id = out.idOk ? qint64(id) : 0;
                } else {
                    ok = skip(0);
                }
                break;
            case Kind: {
                QByteArrayView bytes;
                ok = utf8(bytes);
                out.kind = kindText(bytes);
                break;
            }
            case Old:
                ok = values(out.oldValues);
                break;
            case New:
                ok = values(out.newValues);
                break;
            case Details:
                if (m_p != m_end && *m_p == 0xf7) { // undefined: no lines
                    ++m_p;
                } else if (m_p != m_end && (*m_p >> 5) == 4 && readLines) {
                    out.details = ReadChange::Details::Array;
                    quint64 count = 0;
                    ok = container(4, count);
                    for (quint64 c = 0; ok && c < count; ++c) {
                        out.lines.append(ReadChange());
                        ok = change(out.lines.last(), false);
                    }
                } else {
                    out.details = m_p != m_end && (*m_p >> 5) == 4 ? ReadChange::Details::Array
                                                                     : ReadChange::Details::NotArray;
                    ok = skip(0);
                }
                break;
            }
            if (!ok)
                return false;
        }
        return true;
    }
    static QString kindText(QByteArrayView bytes)
    {
        static const QString known[] = {QString::fromLatin1(kKindNames[0]), QString::fromLatin1(kKindNames[1]),
                                        QString::fromLatin1(kKindNames[2]), QString::fromLatin1(kKindNames[3])};
        for (int i = 0; i < 4; ++i)
            if (bytes == kKindNames[i])
                return known[i];
        return QString::fromUtf8(bytes);
    }

    const uchar *m_p;
    const uchar *m_end;
};
} // namespace

bool operator==(const DeltaChange &a, const DeltaChange &b)
{
    return a.id == b.id && a.kind == b.kind && a.oldValues == b.oldValues && a.newValues == b.newValues
        && a.details == b.details;
}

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
        throwNotDeltaMap();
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

QByteArray encodeDelta(const Delta &delta)
{
    Encoder encoder;
    // Roughly what a line of an invoice takes, so the buffer grows seldom.
    qsizetype lines = delta.changes.size();
    for (const DeltaChange &change : delta.changes)
        lines += change.details.size();
    encoder.bytes.reserve(std::size_t(64 + lines * (24 + 12 * std::max(delta.fields.size(), delta.detailFields.size()))));
    const bool hasDetail = !delta.detailField.isEmpty();
    encoder.head(5, hasDetail ? 4 : 2);
    encoder.key("fields");
    encoder.names(delta.fields);
    if (hasDetail) {
        encoder.key("detailField");
        encoder.text(delta.detailField);
        encoder.key("detailFields");
        encoder.names(delta.detailFields);
    }
    encoder.key("changes");
    encoder.changes(delta.changes);
    return QByteArray(encoder.bytes.data(), qsizetype(encoder.bytes.size()));
}

Delta readDelta(QCborStreamReader &reader)
{
    constexpr const char *kNames[] = {"fields", "detailField", "detailFields", "changes"};
    enum { Fields, DetailField, DetailFields, Changes };
    if (!reader.isMap()) {
        checkReader(reader);
        throwNotDeltaMap();
    }
    // The small parts go through QCborValue, so they are judged exactly as
    // deltaFromCbor judges them; only the change list is read as a stream.
    QCborValue fields;
    QCborValue detailField;
    QCborValue detailFields;
    bool changesIsArray = false;
    QList<ReadChange> changes;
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
            fields = QCborValue::fromCbor(reader);
            break;
        case DetailField:
            detailField = QCborValue::fromCbor(reader);
            break;
        case DetailFields:
            detailFields = QCborValue::fromCbor(reader);
            break;
        case Changes:
            if (!reader.isArray()) {
                skipItem(reader);
                break;
            }
            changesIsArray = true;
            enterItem(reader);
            while (reader.hasNext())
                changes.append(readChange(reader, true));
            leaveItem(reader);
            break;
        }
        checkReader(reader);
    }
    leaveItem(reader);

    QStringList fieldNames = namesFromCbor(fields);
    QString detailName = detailField.toString();
    QStringList detailNames = namesFromCbor(detailFields);
    if (!changesIsArray)
        throwNotChangeList();
    return finishDelta(std::move(fieldNames), std::move(detailName), std::move(detailNames), changes);
}

Delta readDelta(QByteArrayView encoded)
{
    if (std::optional<Delta> delta = FastDecoder(encoded).delta())
        return std::move(*delta);
    QCborStreamReader reader(encoded.data(), encoded.size());
    Delta delta = readDelta(reader);
    if (reader.lastError() != QCborError::NoError)
        throwNotCbor(reader);
    if (reader.currentOffset() != encoded.size())
        throw ProtocolError(QStringLiteral("协议错误：变更日志之后还有多余的字节"));
    return delta;
}

QCborValue applyResultToCbor(const ApplyResult &result)
{
    QCborMap map;
    map.insert(key("ok"), true);
    map.insert(key("errorCount"), result.errorCount);
    map.insert(key("committed"), result.committed);
    QCborArray errors;
    for (const auto &failure : result.errors) {
        QCborMap entry;
        entry.insert(key("id"), failure.id);
        entry.insert(key("message"), failure.message);
        errors.append(entry);
    }
    map.insert(key("errors"), errors);
    return map;
}

ApplyResult applyResultFromCbor(const QCborValue &value)
{
    const QCborMap map = value.toMap();
    const QCborValue count = map.value(key("errorCount"));
    if (!value.isMap() || !count.isInteger() || count.toInteger() < 0)
        throw ProtocolError(QStringLiteral("协议错误：提交结果缺少错误数"));
    ApplyResult result;
    result.errorCount = int(count.toInteger());
    result.committed = map.value(key("committed")).toBool(true);
    for (const QCborValue &entry : map.value(key("errors")).toArray()) {
        const QCborMap e = entry.toMap();
        result.errors.append({e.value(key("id")).toInteger(), e.value(key("message")).toString()});
    }
    return result;
}
