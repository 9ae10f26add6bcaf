#include "GbText.h"

#include <QStringEncoder>

namespace {

// Bytes of one code point (given as its UTF-16 units). GB18030 keeps no state
// between characters, so one encoder serves a whole text.
int unitBytes(QStringEncoder &encoder, QStringView codePoint)
{
    if (!encoder.isValid()) // no ICU: ASCII is one byte, everything else two
        return codePoint.size() == 1 && codePoint.front().unicode() < 0x80 ? 1 : 2;
    return int(QByteArray(encoder.encode(codePoint)).size());
}

// Calls visit(codePoint) for each code point until it returns false.
template <typename Visit>
void forEachCodePoint(const QString &text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()
                               && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        if (!visit(QStringView(text).mid(i, len), i + len))
            return;
        i += len;
    }
}

} // namespace

namespace GbText {

int byteLength(const QString &text)
{
    QStringEncoder encoder("GB18030");
    int bytes = 0;
    forEachCodePoint(text, [&](QStringView cp, qsizetype) {
        bytes += unitBytes(encoder, cp);
        return true;
    });
    return bytes;
}

QString cutToBytes(const QString &text, int maxBytes)
{
    QStringEncoder encoder("GB18030");
    int bytes = 0;
    qsizetype keep = 0;
    forEachCodePoint(text, [&](QStringView cp, qsizetype end) {
        bytes += unitBytes(encoder, cp);
        if (bytes > maxBytes)
            return false;
        keep = end;
        return true;
    });
    return text.left(keep);
}

} // namespace GbText
