// The frame reader as a session feeds it: bytes arrive in chunks of any size, and the
// frames it hands out must be exactly what the sender framed, in order, with nothing
// lost or invented; a zero or oversize length is refused as soon as its header is in.
//
// Input: byte 0 picks the frame limit, byte 1 the chunk sizes, the rest is the stream.
#include "Error.h"
#include "FuzzCheck.h"
#include "Frame.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const quint32 limits[] = {1, 16, 255, 4096, 16 * 1024, kDefaultMaxFrameBytes};
    const quint32 maxFrame = limits[data[0] % std::size(limits)];
    const unsigned chunkSeed = data[1];
    const QByteArray stream = fuzz::bytes(data + 2, size - 2);

    FrameReader reader(maxFrame);
    qsizetype fed = 0;
    qsizetype consumed = 0; // bytes of the stream handed out as frames, headers included
    unsigned step = chunkSeed;
    while (fed < stream.size()) {
        step = step * 33 + 7;
        const qsizetype chunk = std::min<qsizetype>(1 + qsizetype(step % 97), stream.size() - fed);
        reader.append(stream.mid(fed, chunk));
        fed += chunk;
        try {
            while (const std::optional<QByteArray> payload = reader.next()) {
                const quint32 announced = qFromBigEndian<quint32>(stream.constData() + consumed);
                fuzz::expect(announced > 0 && announced <= maxFrame, "a frame beyond the limit was handed out");
                fuzz::expect(payload->size() == qsizetype(announced), "frame length differs from its header");
                fuzz::expect(*payload == stream.mid(consumed + kFrameHeaderBytes, announced), "frame bytes differ");
                consumed += kFrameHeaderBytes + announced;
            }
        } catch (const ProtocolError &) {
            // Only the header at the current frame may be refused, and only for a
            // zero or oversize length.
            fuzz::expect(fed - consumed >= kFrameHeaderBytes, "refused before a whole header arrived");
            const quint32 announced = qFromBigEndian<quint32>(stream.constData() + consumed);
            fuzz::expect(announced == 0 || announced > maxFrame, "a valid header was refused");
            return 0;
        }
        fuzz::expect(reader.pending() == fed - consumed, "pending bytes differ from what is unread");
        fuzz::expect(reader.announced() == (fed - consumed >= kFrameHeaderBytes
                                                ? qFromBigEndian<quint32>(stream.constData() + consumed)
                                                : 0u),
                     "announced length differs from the header");
    }
    return 0;
}
