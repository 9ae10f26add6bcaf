/*
 * Decodes a change log from CBOR bytes into a Delta, with a quick path and a general one.
 * readDelta first runs FastDecoder over the bytes; its methods share one cursor, m_p, that moves
 * forward as items are consumed, and one item budget. A false from a helper travels up to delta(),
 * which returns nullopt, and readDelta then starts again from the first byte with
 * QCborStreamReader. Entries are collected as ReadChange records and handed to finishDelta only
 * after the whole map has been read, since the keys may come in any order.
 */
#include "Delta.h"
#include "DeltaReading.h"
#include "Error.h"

#include <QCborStreamReader>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

using namespace deltaread;

namespace {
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
            // Unknown keys and repeats are skipped with their values, so the first occurrence of a
            // key counts. With "fields" (k = 0) already read, seen has bit 0 set and a second
            // "fields" lands here.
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
                    // The entry is appended first and filled in place. If change() fails, the
                    // half-filled entry goes away with the whole list.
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
    // Reads one item header: the top three bits of the first byte are the major type, the low five
    // either the argument itself or the size of what follows. For strings, arrays and maps only
    // the header is consumed, so the cursor is left on the content.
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
        // The argument is big-endian. The bytes 19 01 f4 have info 25, so two bytes follow and arg
        // becomes 1 << 8 | 0xf4 = 500.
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
        // The size is compared as unsigned before it is narrowed to qsizetype, so a header
        // claiming more than the remaining bytes fails here instead of moving m_p past m_end.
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
    // False means the key is not readable text and decoding must stop. A readable key that matches
    // no name returns true with index -1, which callers treat as something to skip.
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
            // Steps back over the header, one byte plus its argument bytes, so that utf8() can
            // read it again and validate the text. With info 25 that is three bytes.
            m_p -= 1 + (info < 24 ? 0 : info == 24 ? 1 : info == 25 ? 2 : info == 26 ? 4 : 8);
            QByteArrayView ignored;
            return utf8(ignored);
        }
        case 4:
        case 5:
            // A map's count is in pairs, so each round skips a key and a value: a count of 2 skips
            // four items. A huge claimed count ends early, because each item needs at least one
            // byte.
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
        // CBOR stores a negative integer as -1 - arg, so arg 9 gives -10.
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
                // head() has already assembled the eight bytes into a host-order integer, so
                // copying its bits yields the double: 0x3ff8000000000000 becomes 1.5. Shorter
                // floats are left to the reader.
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
        // The count is only what the header claims, so the reservation is capped; longer lists
        // grow as cells are really read.
        out.values.reserve(qsizetype(std::min<quint64>(count, 1024)));
        for (quint64 i = 0; i < count; ++i) {
            if (!spend())
                return false;
            out.values.append(QVariant());
            if (!cell(out.values.last()))
                return false;
        }
        return true;
    }
    // Reads one change map and spends one budget item for it. readLines is true for root changes
    // and false for their detail lines, which keeps this recursion two levels deep.
    bool change(ReadChange &out, bool readLines)
    {
        constexpr const char *kNames[] = {"id", "kind", "old", "new", "details"};
        enum { Id, Kind, Old, New, Details };
        quint64 entries = 0;
        if (!spend() || !container(5, entries))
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
                // The major type is peeked at without consuming it. An unsigned id beyond the
                // qint64 range does not stop decoding: it is recorded as 0 with idOk false. An id
                // of another type is skipped and idOk stays untouched.
                if (m_p != m_end && (*m_p >> 5) == 0) {
                    quint8 major, info;
                    quint64 id = 0;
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
                    // The kind of value is noted before skip() moves the cursor. An array inside a
                    // detail line is still recorded as Array, but its contents are not kept.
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
        // Built once and shared, so the common kinds do not convert their text for each change; an
        // unknown kind keeps its own text.
        static const QString known[] = {QString::fromLatin1(kKindNames[0]), QString::fromLatin1(kKindNames[1]),
                                        QString::fromLatin1(kKindNames[2]), QString::fromLatin1(kKindNames[3])};
        for (int i = 0; i < 4; ++i)
            if (bytes == kKindNames[i])
                return known[i];
        return QString::fromUtf8(bytes);
    }

    // Over the budget the shortcut gives up; the reader then refuses the change log.
    bool spend()
    {
        // Changes, detail lines and cells each take one item; field names and skipped items take
        // none. The item that brings the counter to 0 still passes, the next one fails.
        return --m_items >= 0;
    }

    // Both pointers refer to the caller's bytes, which must outlive the decoder.
    const uchar *m_p;
    const uchar *m_end;
    qint64 m_items = kMaxDeltaItems;
};
} // namespace

Delta readDelta(QByteArrayView encoded)
{
    if (std::optional<Delta> delta = FastDecoder(encoded).delta())
        return std::move(*delta);
    // The reader starts at the beginning of encoded, whatever the first attempt consumed, so
    // nothing partly decoded carries over.
    QCborStreamReader reader(encoded.data(), encoded.size());
    Delta delta = readDelta(reader);
    if (reader.lastError() != QCborError::NoError)
        throwNotCbor(reader);
    // The reader stops after one complete item, so bytes behind it show up only as an offset short
    // of the input size.
    if (reader.currentOffset() != encoded.size())
        throw ProtocolError(QStringLiteral("协议错误：变更日志之后还有多余的字节"));
    return delta;
}
