#pragma once
// One record's cells in one contiguous allocation: a 4-byte size, then per cell a
// tag byte and its payload (text as UTF-8 with a varint length, integers as zigzag
// varints, doubles as 8 bytes). Holding rows this way keeps 200,000 rows close to
// their text size instead of paying for a QVariant and a QString per cell.
#include "FieldDef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QVariantList>
#include <memory>

class QCborStreamReader;

namespace packed {
enum Tag : quint8 { Null = 0, Text = 1, Integer = 2, Real = 3, False = 4, True = 5, DateTime = 6, Bytes = 7, Nested = 8 };

// A view of one encoded cell.
struct CellView {
    Tag tag = Null;
    QByteArrayView bytes; // Text, DateTime, Bytes: the payload; Real: 8 raw bytes
    qint64 integer = 0;   // Integer
};
} // namespace packed

class PackedRow {
public:
    PackedRow() = default;
    PackedRow(PackedRow &&) noexcept = default;
    PackedRow &operator=(PackedRow &&) noexcept = default;
    PackedRow clone() const;

    // Copies `size` bytes of encoded cells (as RowWriter builds them).
    static PackedRow fromCells(const char *cells, quint32 size);
    // Encodes values (one per field; a nested field's slot is ignored).
    static PackedRow fromValues(const QList<FieldDef> &fields, const QVariantList &values);

    bool isEmpty() const { return !m_data; }
    // Heap bytes this row owns (without the allocator's own bookkeeping).
    quint32 allocatedBytes() const;

    packed::CellView cell(int column) const;
    // The cell as a value of the field's type (an integer cell of a float field
    // reads as a double); null is an invalid QVariant.
    QVariant value(int column, FieldType type) const;
    QVariantList values(const QList<FieldDef> &fields) const;

private:
    std::unique_ptr<char[]> m_data;
};

// Builds the encoded cells of one row.
class RowWriter {
public:
    void clear() { m_bytes.resize(0); } // keeps the buffer for the next row
    void appendNull() { m_bytes.append(char(packed::Null)); }
    void appendNested() { m_bytes.append(char(packed::Nested)); }
    void appendText(QByteArrayView utf8) { appendWithLength(packed::Text, utf8); }
    void appendDateTimeText(QByteArrayView utf8) { appendWithLength(packed::DateTime, utf8); }
    void appendBytes(QByteArrayView bytes) { appendWithLength(packed::Bytes, bytes); }
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendBool(bool value) { m_bytes.append(char(value ? packed::True : packed::False)); }
    // Appends a value converted to the field's type (throws AppError if it cannot be).
    void appendValue(const QVariant &value, FieldType type);

    // Reads one CBOR scalar cell (the reader stands on it) and appends it; throws
    // ProtocolError for a malformed cell. The text goes straight from the packet's
    // UTF-8 into the row, without a QString in between.
    void appendCbor(QCborStreamReader &reader);

    PackedRow take() const { return PackedRow::fromCells(m_bytes.constData(), quint32(m_bytes.size())); }

private:
    void appendWithLength(packed::Tag tag, QByteArrayView payload);
    void appendVarint(quint64 value);
    QByteArray m_bytes;
};

// Equality and order of two values of one field, as the filter, the index order and
// find by key use them. Null sorts first.
int compareValues(const QVariant &a, const QVariant &b, FieldType type);
