// The server's request decoder, fed any payload: it returns a request or refuses with
// ProtocolError (never another exception, a crash or unbounded work), holds at most a
// small multiple of the payload in memory, and a change log it accepts reads back the
// same once re-encoded. The typed request holds no other keys than those requests use.
#include "Delta.h"
#include "Error.h"
#include "FuzzCheck.h"
#include "PeakMemory.h"
#include "RequestDecoder.h"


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
    if (request.delta.value) {
        const QByteArray encoded = encodeDelta(*request.delta.value);
        try {
            fuzz::expect(encodeDelta(readDelta(QByteArrayView(encoded))) == encoded, "change log does not read back");
        } catch (const ProtocolError &) {
            fuzz::fail("an accepted change log is refused once re-encoded");
        }
    }
    return 0;
}
