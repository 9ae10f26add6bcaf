#pragma once
// Framing: a 4-byte big-endian length, then that many bytes holding one CBOR map.
// A zero or oversize length is a ProtocolError; a reader holds partial input until
// the rest arrives.
#include <QByteArray>
#include <optional>

constexpr quint32 kDefaultMaxFrameBytes = 64u * 1024u * 1024u;

QByteArray encodeFrame(const QByteArray &payload);

class FrameReader {
public:
    explicit FrameReader(quint32 maxFrameBytes = kDefaultMaxFrameBytes) : m_max(maxFrameBytes) {}
    void append(const QByteArray &bytes) { m_buffer.append(bytes); }
    // The next complete frame's payload, or nothing while it is incomplete.
    // Throws ProtocolError when the announced length is zero or above the limit.
    std::optional<QByteArray> next();
    // Bytes received but not yet returned as a frame (a truncated frame at close).
    qsizetype pending() const { return m_buffer.size() - m_offset; }

private:
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    quint32 m_max;
};
