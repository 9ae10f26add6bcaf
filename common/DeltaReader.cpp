// The one reader of the change-log format. What a change log must hold is written once,
// in Reading; it reads through one of two sources of CBOR items. ByteSource reads the
// encoding our own peers write (definite lengths, plain cells) straight from the bytes
// and gives up on anything else; StreamSource reads any CBOR through QCborStreamReader
// and judges it. readDelta(bytes) reads through the bytes first and, when they give up,
// reads them again through the stream: the bytes are a shortcut to the same result,
// never a second opinion, so a refusal raised on the way is the stream's refusal too.
#include "Delta.h"
#include "Cell.h"
#include "Error.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Changes (root and lines) and cells one change log may hold, checked while it is
// read, before anything is kept: memory per request stays a small multiple of its
// size. An invoice of a thousand lines holds about ten thousand.
constexpr qint64 kMaxDeltaItems = 100000;
constexpr quint64 kMaxId = quint64(std::numeric_limits<qint64>::max());

constexpr auto &kKindNames = DeltaChange::kKindNames;

[[noreturn]] void refuse(const QString &what)
{
    throw ProtocolError(QStringLiteral("协议错误：%1").arg(what));
}

// ---------------------------------------------------------------- what is read

// What an item at the reader's position is, as far as the change log cares.
enum class Item : quint8 { Map, Array, Text, Undefined, Unsigned, Other };

// A value list as read, judged only once the change's kind and the field count are known.
struct ReadValues {
    bool isArray = false;
    bool cellsOk = true;
    QVariantList values; // one entry per element, refused cells included
};

// One entry of a change list as read. The checks wait until the whole change log is
// read: the field names may come after the changes.
struct ReadChange {
    enum class Details : quint8 { Absent, NotArray, Array };
    bool isMap = false;
    bool idOk = false;
    qint64 id = 0;
    int kind = -1;       // index in kKindNames; -1 when missing, not text or unknown
    QString unknownKind; // the text of an unknown kind
    ReadValues oldValues;
    ReadValues newValues;
    Details details = Details::Absent;
    QList<ReadChange> lines; // read for a root change only
};

// ---------------------------------------------------------------- the shortcut

// The bytes gave up: they are read again through the stream.
struct GiveUp {};

class ByteSource {
public:
    struct Container {
        quint64 left = 0;
        quint64 size = 0;
    };

    explicit ByteSource(QByteArrayView bytes)
        : m_p(reinterpret_cast<const uchar *>(bytes.data())), m_end(m_p + bytes.size()) {}

    bool atEnd() const { return m_p == m_end; }

    Item item() const
    {
        const uchar *p = m_p;
        quint8 major, info;
        quint64 arg;
        if (!head(p, major, info, arg))
            throw GiveUp{};
        switch (major) {
        case 0:
            return Item::Unsigned;
        case 3:
            return Item::Text;
        case 4:
            return Item::Array;
        case 5:
            return Item::Map;
        case 7:
            return info == 23 ? Item::Undefined : Item::Other;
        default:
            return Item::Other;
        }
    }
    Container open()
    {
        quint8 major, info;
        quint64 count;
        if (!head(m_p, major, info, count) || (major != 4 && major != 5))
            throw GiveUp{};
        return {count, count};
    }
    static bool more(Container &container)
    {
        if (container.left == 0)
            return false;
        --container.left;
        return true;
    }
    static void close(Container &) {}
    QString text() { return QString::fromUtf8(utf8()); }
    quint64 unsignedValue() const
    {
        const uchar *p = m_p;
        quint8 major, info;
        quint64 arg = 0;
        head(p, major, info, arg);
        return arg;
    }
    template <std::size_t N>
    int key(const char *const (&names)[N], QString *unknown = nullptr)
    {
        if (item() != Item::Text) {
            skip();
            return -1;
        }
        const QByteArrayView bytes = utf8();
        for (std::size_t i = 0; i < N; ++i)
            if (bytes == names[i])
                return int(i);
        if (unknown)
            *unknown = QString::fromUtf8(bytes);
        return -1;
    }
    void skip()
    {
        if (!skip(0))
            throw GiveUp{};
    }
    // A plain cell; anything else is left to the stream.
    bool cell(QVariant &out)
    {
        quint8 major, info;
        quint64 arg;
        const uchar *start = m_p;
        if (!head(m_p, major, info, arg))
            throw GiveUp{};
        switch (major) {
        case 0:
            if (arg > kMaxId)
                throw GiveUp{};
            out = qlonglong(arg);
            return true;
        case 1:
            if (arg >= kMaxId)
                throw GiveUp{};
            out = qlonglong(-1 - qint64(arg));
            return true;
        case 3:
            m_p = start;
            out = text();
            return true;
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
            throw GiveUp{};
        default:
            throw GiveUp{};
        }
    }
    static void check() {}

private:
    // Indefinite lengths and reserved values are not read here.
    bool head(const uchar *&p, quint8 &major, quint8 &info, quint64 &arg) const
    {
        if (p == m_end)
            return false;
        major = *p >> 5;
        info = *p & 31;
        ++p;
        if (info < 24) {
            arg = info;
            return true;
        }
        const int size = info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : info == 27 ? 8 : 0;
        if (size == 0 || m_end - p < size)
            return false;
        arg = 0;
        for (int i = 0; i < size; ++i)
            arg = arg << 8 | *p++;
        return true;
    }
    QByteArrayView utf8()
    {
        quint8 major, info;
        quint64 size;
        if (!head(m_p, major, info, size) || major != 3 || quint64(m_end - m_p) < size)
            throw GiveUp{};
        const QByteArrayView out(reinterpret_cast<const char *>(m_p), qsizetype(size));
        m_p += size;
        if (!out.isValidUtf8())
            throw GiveUp{};
        return out;
    }
    // One item with all it holds, checked as the stream checks what it skips.
    bool skip(int depth)
    {
        const uchar *start = m_p;
        quint8 major, info;
        quint64 arg;
        if (depth > 32 || !head(m_p, major, info, arg))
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
        case 3:
            m_p = start;
            utf8();
            return true;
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

    const uchar *m_p;
    const uchar *m_end;
};

// ---------------------------------------------------------------- any CBOR

[[noreturn]] void refuseNotCbor(QCborStreamReader &reader)
{
    refuse(QStringLiteral("变更日志不是合法的 CBOR（%1）").arg(reader.lastError().toString()));
}

// No container is ever built where a name or a cell belongs: QCborValue::fromCbor
// makes room for as many elements as a container's header claims before reading
// one, nested, so a few hundred bytes of headers could claim gigabytes. A container
// there is refused anyway; it is skipped unread instead.
class StreamSource {
public:
    struct Container {
        quint64 size = 0;
    };

    explicit StreamSource(QCborStreamReader &reader) : m_reader(reader) {}

    Item item() const
    {
        if (m_reader.isMap())
            return Item::Map;
        if (m_reader.isArray())
            return Item::Array;
        if (m_reader.isString())
            return Item::Text;
        if (m_reader.isUndefined())
            return Item::Undefined;
        if (m_reader.isUnsignedInteger())
            return Item::Unsigned;
        return Item::Other;
    }
    Container open()
    {
        const Container container{m_reader.isLengthKnown() ? m_reader.length() : 0};
        if (!m_reader.enterContainer())
            refuseNotCbor(m_reader);
        return container;
    }
    bool more(Container &)
    {
        check();
        if (!m_reader.hasNext())
            return false;
        // A reader that failed stays where it is: without this each item the
        // container announced would be read there again.
        if (m_reader.type() == QCborStreamReader::Invalid)
            refuse(QStringLiteral("变更日志不完整（数据提前结束）"));
        return true;
    }
    void close(Container &)
    {
        check();
        if (!m_reader.leaveContainer())
            refuseNotCbor(m_reader);
    }
    QString text()
    {
        QString text;
        auto chunk = m_reader.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            text += chunk.data;
            chunk = m_reader.readString();
        }
        if (chunk.status == QCborStreamReader::Error)
            refuseNotCbor(m_reader);
        check();
        return text;
    }
    quint64 unsignedValue() const { return m_reader.toUnsignedInteger(); }
    template <std::size_t N>
    int key(const char *const (&names)[N], QString *unknown = nullptr)
    {
        if (!m_reader.isString()) {
            skip();
            return -1;
        }
        const QString read = text();
        for (std::size_t i = 0; i < N; ++i)
            if (read == QLatin1StringView(names[i]))
                return int(i);
        if (unknown)
            *unknown = read;
        return -1;
    }
    void skip()
    {
        // To the reader a tag is an item of its own; the item it tags goes with it.
        while (m_reader.isTag()) {
            if (!m_reader.next())
                refuseNotCbor(m_reader);
        }
        if (!m_reader.next())
            refuseNotCbor(m_reader);
    }
    // One cell as cellFromCbor gives it; false (the item consumed) for what it refuses.
    bool cell(QVariant &out)
    {
        switch (m_reader.type()) {
        case QCborStreamReader::String:
            out = text();
            return true;
        case QCborStreamReader::Double:
            out = m_reader.toDouble();
            break;
        case QCborStreamReader::UnsignedInteger:
            if (m_reader.toUnsignedInteger() > kMaxId)
                return uncommonCell(out);
            out = qlonglong(m_reader.toUnsignedInteger());
            break;
        case QCborStreamReader::SimpleType:
            if (m_reader.isNull() || m_reader.isUndefined())
                out = QVariant();
            else if (m_reader.isBool())
                out = m_reader.toBool();
            else
                return uncommonCell(out);
            break;
        default:
            return uncommonCell(out);
        }
        skip();
        return true;
    }
    void check()
    {
        if (m_reader.lastError() != QCborError::NoError)
            refuseNotCbor(m_reader);
    }

private:
    bool isContainer() const { return m_reader.isArray() || m_reader.isMap(); }

    // What cellFromCbor gives for any item, decoded through QCborValue: the rare kinds.
    bool uncommonCell(QVariant &out)
    {
        if (isContainer()) {
            skip();
            return false;
        }
        QCborValue value;
        if (m_reader.isTag()) {
            // The one tagged cell is a date-time: one tag over a scalar. Anything else
            // (a tag over a tag or a container) is skipped and refused.
            const QCborTag tag = m_reader.toTag();
            if (!m_reader.next())
                refuseNotCbor(m_reader);
            if (m_reader.isTag() || isContainer()) {
                skip();
                return false;
            }
            const QCborValue tagged = QCborValue::fromCbor(m_reader);
            check();
            // Read back whole, so the tag turns into the kind fromCbor makes of it.
            value = QCborValue::fromCbor(QCborValue(tag, tagged).toCbor());
        } else {
            value = QCborValue::fromCbor(m_reader);
            check();
        }
        try {
            out = cellFromCbor(value);
            return true;
        } catch (const ProtocolError &) {
            return false;
        }
    }

    QCborStreamReader &m_reader;
};

// ---------------------------------------------------------------- the format

[[noreturn]] void refuseNotChangeList() { refuse(QStringLiteral("变更列表不是数组")); }

template <class Source>
class Reading {
public:
    explicit Reading(Source &in) : m_in(in) {}

    Delta delta()
    {
        constexpr const char *kNames[] = {"fields", "detailField", "detailFields", "changes"};
        enum { Fields, DetailField, DetailFields, Changes };
        if (m_in.item() != Item::Map) {
            m_in.check();
            refuse(QStringLiteral("变更日志不是映射"));
        }
        QStringList fields, detailFields;
        QString detailField;
        bool changesIsArray = false;
        QList<ReadChange> changes;
        eachKey(kNames, [&](int k) {
            switch (k) {
            case Fields:
                fields = names();
                break;
            case DetailField:
                // Any value that is not text names no detail field.
                if (m_in.item() == Item::Text)
                    detailField = m_in.text();
                else
                    m_in.skip();
                break;
            case DetailFields:
                detailFields = names();
                break;
            case Changes: {
                if (m_in.item() != Item::Array) {
                    m_in.skip();
                    break;
                }
                changesIsArray = true;
                auto list = m_in.open();
                while (m_in.more(list))
                    changes.append(change(true));
                m_in.close(list);
                break;
            }
            }
            m_in.check();
        });
        if (!changesIsArray)
            refuseNotChangeList();

        Delta delta;
        delta.fields = std::move(fields);
        delta.detailField = std::move(detailField);
        delta.detailFields = std::move(detailFields);
        delta.changes = take(changes, delta.fields.size(), delta.detailFields.size(), !delta.detailField.isEmpty());
        return delta;
    }

private:
    // The entries of the map at the position whose key is one of `names`, each read by
    // `entry` with its index; other keys are skipped with their values, and of repeated
    // keys the first counts.
    template <std::size_t N, class Entry>
    void eachKey(const char *const (&names)[N], Entry entry)
    {
        unsigned seen = 0;
        auto map = m_in.open();
        while (m_in.more(map)) {
            const int k = m_in.key(names);
            if (k < 0 || (seen & (1u << k))) {
                m_in.skip();
                continue;
            }
            seen |= 1u << k;
            entry(k);
        }
        m_in.close(map);
    }

    void spend()
    {
        if (--m_itemsLeft < 0)
            refuse(QStringLiteral("变更日志过大（超过 %1 条变更和取值）").arg(kMaxDeltaItems));
    }

    // A list of field names; none when the value is undefined.
    QStringList names()
    {
        if (m_in.item() == Item::Undefined) {
            m_in.skip();
            return {};
        }
        if (m_in.item() != Item::Array)
            refuse(QStringLiteral("字段名列表不是数组"));
        QStringList names;
        auto list = m_in.open();
        while (m_in.more(list)) {
            if (m_in.item() != Item::Text)
                refuse(QStringLiteral("字段名不是文本"));
            names.append(m_in.text());
        }
        m_in.close(list);
        return names;
    }

    ReadValues values()
    {
        ReadValues read;
        if (m_in.item() != Item::Array) {
            m_in.skip();
            return read;
        }
        read.isArray = true;
        auto list = m_in.open();
        read.values.reserve(qsizetype(std::min<quint64>(list.size, 1024)));
        while (m_in.more(list)) {
            spend();
            QVariant cell;
            read.cellsOk = m_in.cell(cell) && read.cellsOk;
            read.values.append(std::move(cell));
        }
        m_in.close(list);
        return read;
    }

    ReadChange change(bool readLines)
    {
        constexpr const char *kNames[] = {"id", "kind", "old", "new", "details"};
        enum { Id, Kind, Old, New, Details };
        spend();
        ReadChange read;
        if (m_in.item() != Item::Map) {
            m_in.skip();
            return read;
        }
        read.isMap = true;
        eachKey(kNames, [&](int k) {
            switch (k) {
            case Id:
                if (m_in.item() == Item::Unsigned && m_in.unsignedValue() <= kMaxId) {
                    read.idOk = true;
                    read.id = qint64(m_in.unsignedValue());
                }
                m_in.skip();
                break;
            case Kind:
                if (m_in.item() == Item::Text)
                    read.kind = m_in.key(kKindNames, &read.unknownKind);
                else
                    m_in.skip();
                break;
            case Old:
                read.oldValues = values();
                break;
            case New:
                read.newValues = values();
                break;
            case Details: {
                const Item item = m_in.item();
                if (item == Item::Undefined) {
                    m_in.skip();
                } else if (item != Item::Array) {
                    read.details = ReadChange::Details::NotArray;
                    m_in.skip();
                } else {
                    read.details = ReadChange::Details::Array;
                    if (!readLines) {
                        m_in.skip(); // refused below whatever it holds
                        break;
                    }
                    auto lines = m_in.open();
                    while (m_in.more(lines))
                        read.lines.append(change(false));
                    m_in.close(lines);
                }
                break;
            }
            }
        });
        return read;
    }

    static QVariantList takeValues(ReadValues &read, qsizetype expected)
    {
        if (!read.isArray || read.values.size() != expected)
            refuse(QStringLiteral("变更记录的取值个数与字段个数不符"));
        if (!read.cellsOk)
            refuse(QStringLiteral("无法识别的单元格取值"));
        return std::move(read.values);
    }

    // The changes as read, checked in the order they came.
    QList<DeltaChange> take(QList<ReadChange> &reads, qsizetype fieldCount, qsizetype detailCount, bool allowDetails)
    {
        using Kind = DeltaChange::Kind;
        QList<DeltaChange> changes;
        changes.reserve(reads.size());
        for (ReadChange &read : reads) {
            if (!read.isMap)
                refuse(QStringLiteral("变更记录不是映射"));
            if (!read.idOk)
                refuse(QStringLiteral("变更记录缺少编号"));
            if (m_ids.contains(read.id))
                refuse(QStringLiteral("变更记录编号重复"));
            m_ids.insert(read.id);
            if (read.kind < 0)
                refuse(QStringLiteral("未知的变更类型 %1").arg(read.unknownKind));
            DeltaChange change;
            change.id = read.id;
            change.kind = Kind(read.kind);
            if (change.kind != Kind::Insert)
                change.oldValues = takeValues(read.oldValues, fieldCount);
            if (change.kind == Kind::Insert || change.kind == Kind::Modify)
                change.newValues = takeValues(read.newValues, fieldCount);
            if (read.details != ReadChange::Details::Absent) {
                if (!allowDetails)
                    refuse(QStringLiteral("明细变更不能再嵌套"));
                if (read.details == ReadChange::Details::NotArray)
                    refuseNotChangeList();
                change.details = take(read.lines, detailCount, 0, false);
                change.linesListed = true;
            }
            changes.append(std::move(change));
        }
        return changes;
    }

    Source &m_in;
    qint64 m_itemsLeft = kMaxDeltaItems;
    QSet<qint64> m_ids; // unique across the whole change log, root and lines alike
};

} // namespace

Delta readDelta(QCborStreamReader &reader)
{
    StreamSource in(reader);
    return Reading<StreamSource>(in).delta();
}

Delta readDelta(QByteArrayView encoded)
{
    try {
        ByteSource in(encoded);
        Delta delta = Reading<ByteSource>(in).delta();
        if (in.atEnd())
            return delta;
    } catch (const GiveUp &) {
    }
    QCborStreamReader reader(encoded.data(), encoded.size());
    Delta delta = readDelta(reader);
    if (reader.lastError() != QCborError::NoError)
        refuseNotCbor(reader);
    if (reader.currentOffset() != encoded.size())
        refuse(QStringLiteral("变更日志之后还有多余的字节"));
    return delta;
}
