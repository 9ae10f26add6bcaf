#pragma once
// The one low-level CBOR encoder (RFC 8949, preferred serialisation: shortest heads,
// definite lengths, 8-byte doubles), appending to a std::string. The fetch path writes
// millions of cells and change logs thousands of lines; inline appends cost less per
// item than a QIODevice-backed QCborStreamWriter. Small messages use QCborMap instead;
// nothing else in the system writes CBOR bytes by hand.
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QVariant>
#include <QtEndian>
#include <cstring>
#include <string>

namespace cbor {

enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6 };

// Writes the head of an item into out (at least 9 bytes); returns its size.
inline int encodeHead(char *out, Major major, quint64 value)
{
    const char type = char(major << 5);
    if (value < 24) {
        out[0] = char(type | char(value));
        return 1;
    }
    if (value <= 0xff) {
        out[0] = char(type | 24);
        out[1] = char(value);
        return 2;
    }
    if (value <= 0xffff) {
        out[0] = char(type | 25);
        qToBigEndian(quint16(value), out + 1);
        return 3;
    }
    if (value <= 0xffffffffu) {
        out[0] = char(type | 26);
        qToBigEndian(quint32(value), out + 1);
        return 5;
    }
    out[0] = char(type | 27);
    qToBigEndian(value, out + 1);
    return 9;
}

inline void appendHead(std::string &out, Major major, quint64 value)
{
    char b[9];
    out.append(b, size_t(encodeHead(b, major, value)));
}

// Text already in UTF-8.
inline void appendText(std::string &out, QByteArrayView utf8)
{
    appendHead(out, Text, quint64(utf8.size()));
    out.append(utf8.data(), size_t(utf8.size()));
}

// Text converted straight into the output, with no intermediate QByteArray.
void appendText(std::string &out, QStringView text);

inline void appendBytes(std::string &out, QByteArrayView bytes)
{
    appendHead(out, Bytes, quint64(bytes.size()));
    out.append(bytes.data(), size_t(bytes.size()));
}

inline void appendInt(std::string &out, qint64 value)
{
    if (value >= 0)
        appendHead(out, Unsigned, quint64(value));
    else
        appendHead(out, Negative, ~quint64(value)); // -1 - value
}

inline void appendDouble(std::string &out, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char b[9] = {char(0xfb)};
    qToBigEndian(bits, b + 1);
    out.append(b, 9);
}

inline void appendBool(std::string &out, bool value)
{
    out.push_back(char(value ? 0xf5 : 0xf4));
}

inline void appendNull(std::string &out)
{
    out.push_back(char(0xf6));
}

// One cell exactly as cellToCbor (Cell.h) encodes it.
void appendCell(std::string &out, const QVariant &value);

inline QByteArray toByteArray(const std::string &bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace cbor
