#pragma once
// Appends CBOR items (RFC 8949, preferred serialisation) to a byte string. The fetch
// path writes millions of cells, and a std::string appended with inline code costs less
// per cell than a QIODevice-backed stream writer or QByteArray::append. Everything
// else uses QCborStreamWriter.
#include <QByteArrayView>
#include <QtEndian>
#include <cstring>
#include <string>

namespace cbor {

enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5 };

inline void appendHead(std::string &out, Major major, quint64 value)
{
    const char type = char(major << 5);
    if (value < 24) {
        out.push_back(char(type | char(value)));
    } else if (value <= 0xff) {
        const char b[2] = {char(type | 24), char(value)};
        out.append(b, 2);
    } else if (value <= 0xffff) {
        char b[3] = {char(type | 25)};
        qToBigEndian(quint16(value), b + 1);
        out.append(b, 3);
    } else if (value <= 0xffffffffu) {
        char b[5] = {char(type | 26)};
        qToBigEndian(quint32(value), b + 1);
        out.append(b, 5);
    } else {
        char b[9] = {char(type | 27)};
        qToBigEndian(value, b + 1);
        out.append(b, 9);
    }
}

inline void appendText(std::string &out, QByteArrayView utf8)
{
    appendHead(out, Text, quint64(utf8.size()));
    out.append(utf8.data(), size_t(utf8.size()));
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

} // namespace cbor
