/*
 * Decodes CBOR by moving one pointer through bytes that the caller must keep alive. The typed
 * readers and skipItem start with readHead, which takes the initial byte and its argument; they
 * then check the major type and consume the payload. A typed reader that meets the wrong type
 * throws with the head already consumed, so code that accepts several types has to look first with
 * the tests that don't move, such as isText().
 */
#include "CborCursor.h"
#include "Error.h"

#include <QFloat16>
#include <QtEndian>
#include <cstring>
#include <limits>

void CborCursor::fail(const QString &what)
{
    throw ProtocolError(QStringLiteral("CBOR 无法解码（%1）").arg(what));
}

// Splits the initial byte into a 3-bit major type and a 5-bit info. Info below 24 is the argument
// itself; 24 to 27 announce 1, 2, 4 or 8 big-endian bytes. The bytes 19 01 F4 (hex) give major 0,
// info 25, size 1 << 1 = 2 and arg 500.
CborCursor::Head CborCursor::readHead()
{
    const quint8 b = first();
    ++m_p;
    Head h{quint8(b >> 5), quint8(b & 31), 0};
    if (h.info < 24) {
        h.arg = h.info;
    } else if (h.info <= 27) {
        const int size = 1 << (h.info - 24);
        need(size);
        switch (size) {
        case 1: h.arg = *m_p; break;
        case 2: h.arg = qFromBigEndian<quint16>(m_p); break;
        case 4: h.arg = qFromBigEndian<quint32>(m_p); break;
        default: h.arg = qFromBigEndian<quint64>(m_p); break;
        }
        m_p += size;
    } else if (h.info == 31) {
        // Only strings and containers have an indefinite length; a break stands
        // only where one of those ends.
        if (h.major < Bytes || h.major > Map)
            fail(h.major == Simple ? QStringLiteral("多余的结束标记") : QStringLiteral("无效的不定长编码"));
    } else {
        fail(QStringLiteral("保留的编码"));
    }
    return h;
}

qint64 CborCursor::enterContainer(Major which)
{
    const Head h = readHead();
    if (h.major != which)
        fail(which == Array ? QStringLiteral("应为数组") : QStringLiteral("应为映射"));
    if (h.info == 31)
        return kIndefinite;
    // Every item takes a byte at least: a count beyond the bytes left is a lie.
    needItems(h.arg, which == Map ? 2 : 1);
    // The check above bounds the count by the bytes left, so it fits qint64 and can't collide with
    // kIndefinite.
    return qint64(h.arg);
}

bool CborCursor::leaveIfBreak()
{
    if (first() != 0xff)
        return false;
    ++m_p;
    return true;
}

// The view of an indefinite string points into scratch, so it holds only until scratch is changed
// or reused.
QByteArrayView CborCursor::readString(Major which, QByteArray &scratch)
{
    const Head h = readHead();
    if (h.major != which)
        fail(which == Text ? QStringLiteral("应为文本") : QStringLiteral("应为字节串"));
    QByteArrayView whole;
    if (h.info != 31) {
        need(h.arg);
        whole = QByteArrayView(reinterpret_cast<const char *>(m_p), qsizetype(h.arg));
        m_p += h.arg;
    } else {
        scratch.resize(0); // keeps its room for the next one
        while (!leaveIfBreak()) {
            const Head chunk = readHead();
            if (chunk.major != which || chunk.info == 31)
                fail(QStringLiteral("分段字符串的格式不正确"));
            need(chunk.arg);
            scratch.append(reinterpret_cast<const char *>(m_p), qsizetype(chunk.arg));
            m_p += chunk.arg;
        }
        whole = scratch;
    }
    // Checked on the joined string, so a character split across two chunks passes.
    if (which == Text && !whole.isValidUtf8())
        fail(QStringLiteral("文本不是有效的 UTF-8"));
    return whole;
}

bool CborCursor::readBool()
{
    const Head h = readHead();
    if (h.major != Simple || (h.info != False && h.info != True))
        fail(QStringLiteral("应为布尔值"));
    return h.info == True;
}

qint64 CborCursor::readInteger()
{
    const Head h = readHead();
    if (h.major != Unsigned && h.major != Negative)
        fail(QStringLiteral("应为整数"));
    if (h.arg > quint64(std::numeric_limits<qint64>::max()))
        fail(QStringLiteral("整数超出范围"));
    // Negative integers are stored as -1 - n: arg 499 reads as -500, and the largest arg let
    // through gives the minimum of qint64 without overflow.
    return h.major == Unsigned ? qint64(h.arg) : -1 - qint64(h.arg);
}

double CborCursor::readFloat()
{
    const Head h = readHead();
    if (h.major == Simple) {
        switch (h.info) {
        case Half: {
            // readHead has already put the bits in host order; memcpy reinterprets the pattern,
            // where a cast would convert the number.
            const quint16 bits = quint16(h.arg);
            qfloat16 value;
            std::memcpy(&value, &bits, sizeof bits);
            return double(value);
        }
        case Single: {
            const quint32 bits = quint32(h.arg);
            float value;
            std::memcpy(&value, &bits, sizeof bits);
            return double(value);
        }
        case Double: {
            double value;
            std::memcpy(&value, &h.arg, sizeof value);
            return value;
        }
        default: break;
        }
    }
    fail(QStringLiteral("应为浮点数"));
}

quint64 CborCursor::readTag()
{
    const Head h = readHead();
    if (h.major != Tag)
        fail(QStringLiteral("应为标签"));
    return h.arg;
}

void CborCursor::skipItem(int depth)
{
    if (depth > kMaxDepth)
        fail(QStringLiteral("嵌套过深"));
    const uchar *start = m_p;
    const Head h = readHead();
    switch (h.major) {
    case Bytes:
    case Text:
        if (h.info == 31) {
            // readString reads the head itself, so the cursor goes back to it first.
            m_p = start;
            QByteArray ignored;
            readString(Major(h.major), ignored);
        } else {
            need(h.arg);
            m_p += h.arg;
        }
        return;
    case Array:
    case Map: {
        const quint64 perItem = h.major == Map ? 2 : 1;
        if (h.info == 31) {
            while (!leaveIfBreak()) {
                // A break is looked for only between whole pairs; one standing after a key reaches
                // readHead and fails there.
                for (quint64 i = 0; i < perItem; ++i)
                    skipItem(depth + 1);
            }
        } else {
            needItems(h.arg, perItem);
            for (quint64 i = 0; i < h.arg * perItem; ++i)
                skipItem(depth + 1);
        }
        return;
    }
    case Tag:
        // A tag counts as a level, so a long chain of tags meets kMaxDepth instead of recursing
        // without bound.
        skipItem(depth + 1);
        return;
    default: // integers, simple values and floats: the head was all of it
        return;
    }
}

QByteArrayView CborCursor::readRawItem()
{
    const uchar *start = m_p;
    skip();
    return QByteArrayView(reinterpret_cast<const char *>(start), m_p - start);
}
