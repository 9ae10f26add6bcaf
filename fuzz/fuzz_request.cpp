// The server's request decoder, fed any payload: it returns a request or refuses with
// ProtocolError (never another exception, a crash or unbounded work), keeps only the
// keys requests use, holds at most a small multiple of the payload in memory, and a
// change log it accepts reads back the same once re-encoded.
#include "Delta.h"
#include "Error.h"
#include "FuzzCheck.h"
#include "PeakMemory.h"
#include "RequestDecoder.h"

#include <QCborMap>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray payload = fuzz::bytes(data, size);
    Request request;
    bool refused = false;
    {
        const fuzz::PeakMemory memory;
        try {
            request = decodeRequest(payload);
        } catch (const ProtocolError &) {
            refused = true;
        }
        fuzz::expectAtMost(memory.peak(), fuzz::memoryAllowed(size), "decoding held too much memory for its size");
    }
    if (refused)
        return 0;
    static const QSet<QString> known{QStringLiteral("op"),       QStringLiteral("version"),
                                     QStringLiteral("progId"),   QStringLiteral("classId"),
                                     QStringLiteral("provider"), QStringLiteral("commandText"),
                                     QStringLiteral("params"),   QStringLiteral("maxErrors"),
                                     QStringLiteral("method"),   QStringLiteral("args")};
    const RequestLimits limits;
    fuzz::expect(request.map.size() <= limits.maxKeys, "more keys kept than allowed");
    for (auto it = request.map.constBegin(); it != request.map.constEnd(); ++it)
        fuzz::expect(it.key().isString() && known.contains(it.key().toString()), "an unknown key was kept");
    if (request.delta) {
        const QByteArray encoded = encodeDelta(*request.delta);
        try {
            fuzz::expect(encodeDelta(readDelta(QByteArrayView(encoded))) == encoded, "change log does not read back");
        } catch (const ProtocolError &) {
            fuzz::fail("an accepted change log is refused once re-encoded");
        }
    }
    return 0;
}
