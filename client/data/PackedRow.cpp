/*
 * Encodes a record's values into the tagged byte run and decodes them again. RowWriter appends one
 * cell per column, from a QVariant or straight from a CBOR cursor, and take() hands the bytes to
 * PackedRow, which puts the size varint in front. Reading goes the other way: cells() steps over
 * that prefix and readCell walks cell by cell, since no column offsets are kept. The append
 * methods and readCell must therefore agree on each tag's payload, and a nested column still takes
 * a tag so that later columns stay in place.
 */
#include "PackedRow.h"
#include "CborCursor.h"
#include "Error.h"
#include "FieldValue.h"

#include <QDateTime>
#include <cmath>
#include <cstring>

using namespace packed;

namespace {

// Takes seven bits a byte, lowest group first, until a byte without the high bit: AC 02 gives 0x2c
// + (2 << 7) = 300. No end is passed in, so p must stand on a complete varint.
quint64 readVarint(const char *&p)
{
    quint64 value = 0;
    int shift = 0;
    for (;;) {
        const quint8 byte = quint8(*p++);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
        shift += 7;
    }
}

qint64 unzigzag(quint64 v) { return qint64(v >> 1) ^ -qint64(v & 1); }
// Folds the sign into the lowest bit so that small negatives stay short: 0, -1, 1, -2 become 0, 1,
// 2, 3. A plain cast would turn -1 into a ten-byte varint.
quint64 zigzag(qint64 v) { return (quint64(v) << 1) ^ quint64(v >> 63); }

// Must count exactly the bytes writeVarint produces, because encodedSize sizes the buffer from it:
// 127 takes one byte, 128 two.
int varintLength(quint64 value)
{
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

char *writeVarint(char *to, quint64 value)
{
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        *to++ = char(byte);
    } while (value);
    return to;
}

double fromHundredths(qint64 n) { return double(n) / 100.0; }

// Prices, quantities and amounts are mostly whole hundredths: 320.74 takes 4 bytes
// that way instead of 9. Only a value that reads back bit for bit is stored so
// (not -0.0, not 0.1 + 0.2). From 1e12 up the short form would be no shorter.
bool asHundredths(double value, qint64 &n)
{
    // Written as a negated less-than so that NaN, which fails the comparison, is turned away
    // before llround along with infinities and large values.
    if (!(std::fabs(value) < 1e12))
        return false;
    // 320.74 gives 32074, whose zigzag 64148 fits three varint bytes; the tag makes the fourth.
    n = std::llround(value * 100.0);
    const double back = fromHundredths(n);
    // A byte comparison, since == would take -0.0 and the 0.0 it reads back as for equal.
    return std::memcmp(&back, &value, sizeof value) == 0;
}

// Walks one cell from p; returns its view and moves p past it.
CellView readCell(const char *&p)
{
    CellView view;
    view.tag = Tag(quint8(*p++));
    switch (view.tag) {
    case Text:
    case DateTime:
    case Bytes: {
        const quint64 len = readVarint(p);
        // The view points into the row itself and nothing is copied, so it holds only while the
        // row's bytes do.
        view.bytes = QByteArrayView(p, qsizetype(len));
        p += len;
        break;
    }
    case Integer:
        view.integer = unzigzag(readVarint(p));
        break;
    case Real:
        std::memcpy(&view.real, p, sizeof view.real);
        p += sizeof view.real;
        break;
    case Hundredths:
        view.tag = Real;
        view.real = fromHundredths(unzigzag(readVarint(p)));
        break;
    // Null, False, True and Nested are the tag byte alone, so p is already past them.
    default:
        break;
    }
    return view;
}

QVariant naturalValue(const CellView &cell)
{
    switch (cell.tag) {
    case Text: return QString::fromUtf8(cell.bytes);
    case Integer: return cell.integer;
    case Real: return cell.real;
    case False: return false;
    case True: return true;
    case DateTime: return QDateTime::fromString(QString::fromUtf8(cell.bytes), Qt::ISODateWithMs);
    case Bytes: return cell.bytes.toByteArray();
    default: return QVariant();
    }
}

} // namespace

PackedRow::~PackedRow()
{
    if (ownsBytes())
        delete[] encoded();
}

PackedRow &PackedRow::operator=(PackedRow &&other) noexcept
{
    // Assigning a row to itself would otherwise free the very bytes it keeps.
    if (this != &other) {
        if (ownsBytes())
            delete[] encoded();
        m_bits = std::exchange(other.m_bits, 0);
    }
    return *this;
}

quint32 PackedRow::encodedSize(quint32 cellsSize)
{
    return quint32(varintLength(cellsSize)) + cellsSize;
}

void PackedRow::writeEncoded(char *to, const char *cells, quint32 size)
{
    to = writeVarint(to, size);
    // With no cells the row is the single prefix byte 0, and cells may then be null, which memcpy
    // does not accept.
    if (size)
        std::memcpy(to, cells, size);
}

PackedRow PackedRow::borrowing(const char *encoded)
{
    Q_ASSERT((reinterpret_cast<quintptr>(encoded) & kBorrowed) == 0);
    PackedRow row;
    row.m_bits = reinterpret_cast<quintptr>(encoded) | kBorrowed;
    return row;
}

PackedRow PackedRow::fromCells(const char *cells, quint32 size)
{
    char *bytes = new char[encodedSize(size)]; // operator new[] aligns: the low bit stays clear
    writeEncoded(bytes, cells, size);
    PackedRow row;
    row.m_bits = reinterpret_cast<quintptr>(bytes);
    return row;
}

// Returns the first cell, just past the size prefix. An empty row has no bytes to read, so callers
// test isEmpty() or ownsBytes() first.
const char *PackedRow::cells(quint32 *size) const
{
    const char *p = encoded();
    const quint64 n = readVarint(p);
    if (size)
        *size = quint32(n);
    return p;
}

PackedRow PackedRow::clone() const
{
    if (isEmpty())
        return PackedRow();
    quint32 size;
    const char *c = cells(&size);
    return fromCells(c, size);
}

PackedRow PackedRow::fromValues(const QList<FieldDef> &fields, const QVariantList &values)
{
    RowWriter writer;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Every field gets a cell, a null one where values runs short, because readers find a
        // column by counting cells.
        if (fields[i].type == FieldType::Nested)
            writer.appendNested();
        else
            writer.appendValue(i < values.size() ? values[i] : QVariant(), fields[i].type);
    }
    return writer.take();
}

quint32 PackedRow::allocatedBytes() const
{
    if (!ownsBytes())
        return 0;
    quint32 size;
    cells(&size);
    return encodedSize(size);
}

// Cells vary in length, so reaching column n decodes the n before it; values() reads a whole row
// in one pass instead. The column must exist in the row.
CellView PackedRow::cell(int column) const
{
    if (isEmpty())
        return CellView();
    const char *p = cells();
    for (int i = 0; i < column; ++i)
        readCell(p);
    return readCell(p);
}

QVariant PackedRow::value(int column, FieldType type) const
{
    const CellView c = cell(column);
    if (c.tag == Null || c.tag == Nested)
        return QVariant();
    switch (type) {
    case FieldType::String:
        if (c.tag == Text)
            return QString::fromUtf8(c.bytes);
        break;
    case FieldType::Float:
        if (c.tag == Real)
            return c.real;
        if (c.tag == Integer)
            return double(c.integer);
        break;
    case FieldType::Integer:
        if (c.tag == Integer)
            return c.integer;
        break;
    default:
        break;
    }
    // A cell whose kind differs from the column's declared type (SQLite stores what
    // it is given) still reads as the field's type where it converts.
    const QVariant natural = naturalValue(c);
    try {
        return fieldvalue::convert(natural, type);
    } catch (const AppError &) {
        // A cell that does not convert is given back in its own type rather than lost, so a caller
        // may get a QString from an integer field.
        return natural;
    }
}

QVariantList PackedRow::values(const QList<FieldDef> &fields) const
{
    QVariantList out;
    out.reserve(fields.size());
    if (isEmpty()) {
        for (qsizetype i = 0; i < fields.size(); ++i)
            out.append(QVariant());
        return out;
    }
    const char *p = cells();
    for (const FieldDef &def : fields) {
        const CellView c = readCell(p);
        if (c.tag == Null || c.tag == Nested) {
            out.append(QVariant());
        } else if (def.type == FieldType::String && c.tag == Text) {
            out.append(QString::fromUtf8(c.bytes));
        } else {
            const QVariant natural = naturalValue(c);
            try {
                out.append(fieldvalue::convert(natural, def.type));
            } catch (const AppError &) {
                out.append(natural);
            }
        }
    }
    return out;
}

void RowWriter::appendVarint(quint64 value)
{
    // 64 bits in groups of seven need at most ten bytes.
    char buf[10];
    int n = 0;
    do {
        quint8 byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        buf[n++] = char(byte);
    } while (value);
    m_bytes.append(buf, size_t(n));
}

void RowWriter::appendWithLength(Tag tag, QByteArrayView payload)
{
    m_bytes.push_back(char(tag));
    appendVarint(quint64(payload.size()));
    m_bytes.append(payload.data(), size_t(payload.size()));
}

void RowWriter::appendInteger(qint64 value)
{
    m_bytes.push_back(char(Integer));
    appendVarint(zigzag(value));
}

void RowWriter::appendReal(double value)
{
    qint64 hundredths;
    if (asHundredths(value, hundredths)) {
        m_bytes.push_back(char(Hundredths));
        appendVarint(zigzag(hundredths));
        return;
    }
    m_bytes.push_back(char(Real));
    // The double's bytes go in as they lie in memory; readCell copies them back with memcpy, so
    // the cell needs no alignment.
    m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void RowWriter::appendValue(const QVariant &value, FieldType type)
{
    // Converted before anything is written, so a value that throws leaves no half cell behind.
    const QVariant v = fieldvalue::convert(value, type);
    if (!v.isValid()) {
        appendNull();
        return;
    }
    switch (type) {
    case FieldType::String: appendText(v.toString().toUtf8()); break;
    case FieldType::Integer: appendInteger(v.toLongLong()); break;
    case FieldType::Float: appendReal(v.toDouble()); break;
    case FieldType::Boolean: appendBool(v.toBool()); break;
    case FieldType::DateTime: appendDateTimeText(v.toDateTime().toString(Qt::ISODateWithMs).toUtf8()); break;
    case FieldType::Blob: appendBytes(v.toByteArray()); break;
    case FieldType::Nested: appendNested(); break;
    }
}

void RowWriter::appendCbor(CborCursor &cursor)
{
    thread_local QByteArray scratch; // joins the chunks of a text sent in parts
    switch (cursor.type()) {
    case CborCursor::Text:
        appendText(cursor.readString(CborCursor::Text, scratch));
        return;
    case CborCursor::Bytes:
        appendBytes(cursor.readString(CborCursor::Bytes, scratch));
        return;
    case CborCursor::Unsigned:
    case CborCursor::Negative:
        appendInteger(cursor.readInteger());
        return;
    case CborCursor::Simple:
        switch (cursor.info()) {
        case CborCursor::False:
        case CborCursor::True: appendBool(cursor.readBool()); return;
        case CborCursor::Null:
        // Nothing is read from a null, so skip() has to move the cursor on to the next cell; the
        // other branches advance by reading.
        case CborCursor::Undefined: cursor.skip(); appendNull(); return;
        case CborCursor::Half:
        case CborCursor::Single:
        case CborCursor::Double: appendReal(cursor.readFloat()); return;
        default: break;
        }
        break;
    case CborCursor::Tag:
        // The one tagged cell is a date and time as text.
        cursor.readTag();
        if (!cursor.isText())
            throw ProtocolError(QStringLiteral("数据包中的日期时间格式不正确"));
        appendDateTimeText(cursor.readString(CborCursor::Text, scratch));
        return;
    default:
        break;
    }
    throw ProtocolError(QStringLiteral("数据包含有未知的单元格类型"));
}

int compareValues(const QVariant &a, const QVariant &b, FieldType type)
{
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    // Settled before the type switch, where a null would convert to 0 or an empty string and tie
    // with a real one.
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case FieldType::Integer: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        // Compared, not subtracted: the difference of two qint64 can overflow, and its cast to int
        // could lose the sign.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Boolean:
        return int(a.toBool()) - int(b.toBool());
    case FieldType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case FieldType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default: {
        const int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
}
