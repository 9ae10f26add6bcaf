/*
 * Appends UTF-16 text and single cells to a growing byte string. appendCell picks the encoding
 * from the type stored in the QVariant and uses appendText for strings, date-times and types it
 * doesn't list.
 */
#include "CborWriter.h"

#include <QCborValue>
#include <QDateTime>
#include <QStringEncoder>

namespace cbor {

void appendText(std::string &out, QStringView text)
{
    // Encode after room for the longest head, then close the gap.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t at = out.size();
    out.resize(at + 9 + std::size_t(utf8.requiredSpace(text.size())));
    // Taken after the resize, which may move the buffer.
    char *start = out.data() + at + 9;
    const std::size_t size = std::size_t(utf8.appendToBuffer(start, text) - start);
    char head[9];
    const std::size_t headSize = std::size_t(encodeHead(head, Text, size));
    std::memcpy(out.data() + at, head, headSize);
    // For three ASCII letters the head takes 1 byte: the text moves from at + 9 to at + 1 and the
    // final size is at + 4. The two ranges may overlap, hence memmove.
    std::memmove(out.data() + at + headSize, start, size);
    out.resize(at + headSize + size);
}

void appendCell(std::string &out, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        appendNull(out);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        appendBool(out, value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        appendInt(out, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        appendDouble(out, value.toDouble());
        return;
    case QMetaType::QByteArray:
        // The case fixes the exact stored type, so constData() can be cast and the bytes read in
        // place.
        appendBytes(out, *static_cast<const QByteArray *>(value.constData()));
        return;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        appendHead(out, Tag, quint64(QCborKnownTags::DateTimeString));
        appendText(out, value.toDateTime().toString(Qt::ISODateWithMs));
        return;
    case QMetaType::QString:
        appendText(out, QStringView(*static_cast<const QString *>(value.constData())));
        return;
    default:
        appendText(out, value.toString());
    }
}

} // namespace cbor
