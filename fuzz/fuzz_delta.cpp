// The change-log reader from bytes (with its shortcut) and from a stream, and the
// value tree they are held to, on any bytes: all accept with the same change log or
// all refuse with ProtocolError, and what they accept reads back the same once
// encoded. The reader holds at most a small multiple of the input.
#include "Delta.h"
#include "DeltaTree.h"
#include "Error.h"
#include "FuzzCheck.h"
#include "PeakMemory.h"

#include <QCborStreamReader>
#include <QCborValue>

#include <optional>

namespace {
// Encoded, so that changes holding NaN still compare equal to themselves.
std::optional<QByteArray> viaBytes(const QByteArray &bytes)
{
    std::optional<Delta> delta;
    {
        const fuzz::PeakMemory memory;
        try {
            delta = readDelta(QByteArrayView(bytes));
        } catch (const ProtocolError &) {
        }
        fuzz::expectAtMost(memory.peak(), fuzz::memoryAllowed(std::size_t(bytes.size())),
                     "the byte decoder held too much memory for its input");
    }
    return delta ? std::optional<QByteArray>(encodeDelta(*delta)) : std::nullopt;
}

std::optional<QByteArray> viaStream(const QByteArray &bytes)
{
    std::optional<Delta> delta;
    {
        const fuzz::PeakMemory memory;
        QCborStreamReader reader(bytes);
        try {
            delta = readDelta(reader);
            if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
                delta.reset();
        } catch (const ProtocolError &) {
        }
        fuzz::expectAtMost(memory.peak(), fuzz::memoryAllowed(std::size_t(bytes.size())),
                     "the stream reader held too much memory for its input");
    }
    return delta ? std::optional<QByteArray>(encodeDelta(*delta)) : std::nullopt;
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
