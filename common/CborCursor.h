#pragma once
// A forward reader over CBOR bytes already in memory, for the paths that read
// millions of items (fetch answers). It reads what QCborStreamReader reads for these
// items, definite and indefinite lengths alike, at a fraction of the cost per item.
// Every length is checked against the bytes left before anything is read or
// allocated, and nesting is bounded; malformed bytes raise ProtocolError.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

class CborCursor {
public:
    enum Major : quint8 { Unsigned = 0, Negative = 1, Bytes = 2, Text = 3, Array = 4, Map = 5, Tag = 6, Simple = 7 };
    // Additional information of the simple values and floats (major type 7).
    enum SimpleInfo : quint8 { False = 20, True = 21, Null = 22, Undefined = 23, Half = 25, Single = 26, Double = 27 };
    static constexpr int kMaxDepth = 32;
    static constexpr qint64 kIndefinite = -1;

    explicit CborCursor(QByteArrayView bytes)
        : m_begin(reinterpret_cast<const uchar *>(bytes.data())), m_p(m_begin), m_end(m_begin + bytes.size())
    {
    }

    bool atEnd() const { return m_p == m_end; }
    qsizetype offset() const { return m_p - m_begin; }

    // The next item's major type and additional information, without moving.
    Major type() const { return Major(first() >> 5); }
    quint8 info() const { return first() & 31; }
    bool isArray() const { return !atEnd() && type() == Array; }
    bool isMap() const { return !atEnd() && type() == Map; }
    bool isText() const { return !atEnd() && type() == Text; }
    bool isBool() const { return !atEnd() && type() == Simple && (info() == False || info() == True); }
    bool isNull() const { return !atEnd() && type() == Simple && info() == Null; }

    // Enters an array or map; returns its item count (pairs for a map) or kIndefinite.
    qint64 enterContainer(Major which);
    // Inside an indefinite container: whether its end comes next; consumes that end.
    bool leaveIfBreak();
    // Whether a container entered with `count` (kIndefinite or a count) has an item
    // at index `done`; an indefinite one is left when its end is met.
    bool hasItem(qint64 count, qint64 done) { return count == kIndefinite ? !leaveIfBreak() : done < count; }

    // A whole text or byte string of the given major type. Definite strings come back
    // as a view into the bytes; the chunks of an indefinite one are joined in scratch.
    // Text is checked to be UTF-8.
    QByteArrayView readString(Major which, QByteArray &scratch);
    bool readBool();
    qint64 readInteger(); // major type 0 or 1, within qint64
    double readFloat();   // half, single or double precision
    quint64 readTag();

    // Skips the next item with everything it holds.
    void skip() { skipItem(0); }
    // The bytes of the next item, which is skipped.
    QByteArrayView readRawItem();

    [[noreturn]] static void fail(const QString &what);

private:
    struct Head {
        quint8 major;
        quint8 info;
        quint64 arg; // the count, length or value; 0 for indefinite lengths
    };
    quint8 first() const
    {
        if (m_p == m_end)
            fail(QStringLiteral("数据被截断"));
        return *m_p;
    }
    Head readHead();
    void need(quint64 bytes) const
    {
        if (quint64(m_end - m_p) < bytes)
            fail(QStringLiteral("数据被截断"));
    }
    // Room for `count` items of `perItem` bytes at least, without overflow.
    void needItems(quint64 count, quint64 perItem) const
    {
        if (count > quint64(m_end - m_p) / perItem)
            fail(QStringLiteral("数据被截断"));
    }
    void skipItem(int depth);

    const uchar *m_begin;
    const uchar *m_p;
    const uchar *m_end;
};
