// Parameters: the marker scanner on any command text, and the parameter list decoder
// on any CBOR. Byte 0 picks which.
//   markers: every name found is made of name characters, follows a colon in the text,
//            and appears once (letter case aside).
//   list:    a list accepted reads back the same once encoded; anything else is
//            refused with ProtocolError.
#include "Error.h"
#include "FuzzCheck.h"
#include "Params.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>

namespace {
void scanMarkers(const QByteArray &bytes)
{
    const QString sql = QString::fromUtf8(bytes);
    const QStringList names = parameterNames(sql);
    QSet<QString> seen;
    for (const QString &name : names) {
        fuzz::expect(!name.isEmpty(), "an empty marker name");
        for (const QChar c : name)
            fuzz::expect(c.isLetterOrNumber() || c == u'_', "a marker name holds a character names cannot");
        fuzz::expect(sql.contains(u':' + name), "a marker name that does not follow a colon in the text");
        fuzz::expect(!seen.contains(name.toCaseFolded()), "a marker name listed twice");
        seen.insert(name.toCaseFolded());
    }
}

void decodeList(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        return;
    ParamList params;
    try {
        params = paramsFromCbor(value);
    } catch (const ProtocolError &) {
        return;
    }
    fuzz::expect(params.size() <= kMaxParams, "more parameters than allowed");
    const QByteArray encoded = paramsToCbor(params).toCbor();
    try {
        fuzz::expect(paramsToCbor(paramsFromCbor(QCborValue::fromCbor(encoded))).toCbor() == encoded,
                     "a parameter list does not read back the same");
    } catch (const ProtocolError &) {
        fuzz::fail("an accepted parameter list is refused once re-encoded");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1)
        decodeList(rest);
    else
        scanMarkers(rest);
    return 0;
}
