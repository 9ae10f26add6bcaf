#pragma once
// Framing: a 4-byte big-endian length, then that many bytes holding one CBOR map.
// Both ends frame through these functions only. A zero or oversize length is a
// ProtocolError, raised as soon as the 4 length bytes are in, before any room is
// made for the payload; a reader holds partial input until the rest arrives.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

constexpr quint32 kDefaultMaxFrameBytes = 64u * 1024u * 1024u;
// The largest answer frame a client accepts.
constexpr quint32 kMaxAnswerFrameBytes = 256u * 1024u * 1024u;
constexpr qsizetype kFrameHeaderBytes = 4;

// The 4 length bytes announcing a payload of `length` bytes.
QByteArray frameHeader(quint32 length);
// Header and payload in one buffer.
QByteArray encodeFrame(QByteArrayView payload);
// The length a header announces, checked against `maxFrameBytes`. Throws ProtocolError
// for a zero or oversize length.
quint32 frameLength(const char header[kFrameHeaderBytes], quint32 maxFrameBytes);

class FrameReader {
public:
    explicit FrameReader(quint32 maxFrameBytes = kDefaultMaxFrameBytes) : m_max(maxFrameBytes) {}
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next complete frame's payload, or nothing while it is incomplete.
    // Throws ProtocolError when the announced length is zero or above the limit.
    std::optional<QByteArray> next();
    // Bytes received but not yet returned as a frame (a truncated frame at close).
    qsizetype pending() const { return m_buffer.size() - m_offset; }
    // The payload length of the frame being received; 0 while its header is incomplete.
    quint32 announced() const;
    quint32 maxFrameBytes() const { return m_max; }
    // Applies from the next frame header on.
    void setMaxFrameBytes(quint32 max) { m_max = max; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    quint32 m_max;
};
