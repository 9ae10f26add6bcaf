// The three change-log decoders (the byte decoder with its fast path, the stream
// reader, the value tree) on any bytes: all accept with the same change log or all
// refuse with ProtocolError, and what they accept reads back the same once encoded.
#include "Delta.h"
#include "Error.h"
#include "FuzzCheck.h"

#include <QCborStreamReader>
#include <QCborValue>

#include <optional>

namespace {
// Encoded, so that changes holding NaN still compare equal to themselves.
std::optional<QByteArray> viaBytes(const QByteArray &bytes)
{
    try {
        return encodeDelta(readDelta(QByteArrayView(bytes)));
    } catch (const ProtocolError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> viaStream(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    try {
        const Delta delta = readDelta(reader);
        if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
            return std::nullopt;
        return encodeDelta(delta);
    } catch (const ProtocolError &) {
        return std::nullopt;
    }
}

std::optional<QByteArray> viaTree(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
        return std::nullopt;
    try {
        return encodeDelta(deltaFromCbor(value));
    } catch (const ProtocolError &) {
        return std::nullopt;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const std::optional<QByteArray> bytes = viaBytes(input);
    const std::optional<QByteArray> stream = viaStream(input);
    const std::optional<QByteArray> tree = viaTree(input);
    fuzz::expect(bytes.has_value() == stream.has_value(), "byte decoder and stream reader disagree on acceptance");
    fuzz::expect(bytes.has_value() == tree.has_value(), "byte decoder and value tree disagree on acceptance");
    if (!bytes)
        return 0;
    fuzz::expect(*bytes == *stream, "byte decoder and stream reader read different change logs");
    fuzz::expect(*bytes == *tree, "byte decoder and value tree read different change logs");
    fuzz::expect(viaBytes(*bytes) == bytes, "an accepted change log does not read back the same");
    return 0;
}
