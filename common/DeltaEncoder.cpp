#include "Delta.h"
#include "DeltaReading.h"

#include <QCborValue>
#include <QDateTime>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <string>

using deltaread::kKindNames;

namespace {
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
} // namespace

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
