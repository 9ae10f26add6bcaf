#pragma once
// One record's cells in one contiguous run of bytes: the cells' size as a varint, then
// per cell a tag byte and its payload (text as UTF-8 with a varint length, integers as
// zigzag varints, a double that is a whole number of hundredths as that number, any
// other double as 8 bytes). Holding rows this way keeps 200,000 rows close to their
// text size instead of paying for a QVariant and a QString per cell. A row either owns
// its bytes (one allocation) or borrows them from the slabs of the store that fetched
// it; a changed row always owns new bytes, so borrowed bytes never change.
#include "FieldDef.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>
#include <QVariantList>
#include <string>
#include <utility>

class CborCursor;

namespace packed {
enum Tag : quint8 {
    Null = 0, Text = 1, Integer = 2, Real = 3, False = 4, True = 5, DateTime = 6, Bytes = 7, Nested = 8,
    Hundredths = 9, // a Real stored as its value times 100; read back as Real, bit for bit
};

// A view of one encoded cell.
struct CellView {
    Tag tag = Null;       // never Hundredths: such a cell reads as Real
    QByteArrayView bytes; // Text, DateTime, Bytes: the payload
    qint64 integer = 0;   // Integer
    double real = 0;      // Real
};
} // namespace packed

class PackedRow {
public:
    PackedRow() = default;
    PackedRow(PackedRow &&other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    PackedRow &operator=(PackedRow &&other) noexcept;
    ~PackedRow();
    // A copy that owns its bytes.
    PackedRow clone() const;

    // Copies `size` bytes of encoded cells (as RowWriter builds them).
    static PackedRow fromCells(const char *cells, quint32 size);
    // Encodes values (one per field; a nested field's slot is ignored).
    static PackedRow fromValues(const QList<FieldDef> &fields, const QVariantList &values);

    // A row's bytes kept by someone else: the size prefix and the cells, as writeEncoded
    // lays them out at an even address, which must outlive the row.
    static quint32 encodedSize(quint32 cellsSize);
    static void writeEncoded(char *to, const char *cells, quint32 size);
    static PackedRow borrowing(const char *encoded);

    bool isEmpty() const { return m_bits == 0; }
    bool ownsBytes() const { return m_bits != 0 && !(m_bits & kBorrowed); }
    // Heap bytes of the row's own allocation (without the allocator's bookkeeping);
    // 0 for an empty row or one that borrows its bytes.
    quint32 allocatedBytes() const;

    packed::CellView cell(int column) const;
    // The cell as a value of the field's type (an integer cell of a float field
    // reads as a double); null is an invalid QVariant.
    QVariant value(int column, FieldType type) const;
    QVariantList values(const QList<FieldDef> &fields) const;

private:
    static constexpr quintptr kBorrowed = 1;
    const char *encoded() const { return reinterpret_cast<const char *>(m_bits & ~kBorrowed); }
    const char *cells(quint32 *size = nullptr) const;

    quintptr m_bits = 0; // the encoded bytes' address; the low bit marks borrowed bytes
};

// Builds the encoded cells of one row.
class RowWriter {
public:
    void clear() { m_bytes.clear(); } // keeps the buffer for the next row
    void appendNull() { m_bytes.push_back(char(packed::Null)); }
    void appendNested() { m_bytes.push_back(char(packed::Nested)); }
    void appendText(QByteArrayView utf8) { appendWithLength(packed::Text, utf8); }
    void appendDateTimeText(QByteArrayView utf8) { appendWithLength(packed::DateTime, utf8); }
    void appendBytes(QByteArrayView bytes) { appendWithLength(packed::Bytes, bytes); }
    void appendInteger(qint64 value);
    void appendReal(double value);
    void appendBool(bool value) { m_bytes.push_back(char(value ? packed::True : packed::False)); }
    // Appends a value converted to the field's type (throws AppError if it cannot be).
    void appendValue(const QVariant &value, FieldType type);

    // Reads one CBOR scalar cell (the cursor stands on it) and appends it; throws
    // ProtocolError for a malformed cell. The text goes straight from the packet's
    // UTF-8 into the row, without a QString in between.
    void appendCbor(CborCursor &cursor);

    PackedRow take() const { return PackedRow::fromCells(m_bytes.data(), quint32(m_bytes.size())); }
    // The encoded cells written since the last clear().
    QByteArrayView cells() const { return QByteArrayView(m_bytes.data(), qsizetype(m_bytes.size())); }

private:
    void appendWithLength(packed::Tag tag, QByteArrayView payload);
    void appendVarint(quint64 value);
    // A plain string: a fetch appends tens of millions of small pieces, and these
    // appends are inline where QByteArray's are calls.
    std::string m_bytes;
};

// Equality and order of two values of one field, as the filter, the index order and
// find by key use them. Null sorts first.
int compareValues(const QVariant &a, const QVariant &b, FieldType type);
