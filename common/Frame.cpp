/*
 * Puts a length before each outgoing payload and cuts received bytes back into payloads.
 * FrameReader collects input in one buffer, with m_offset marking the part already returned.
 * next() yields one frame per call, so a caller repeats it until it returns nothing.
 */
#include "Frame.h"
#include "Error.h"

#include <QtEndian>

QByteArray frameHeader(quint32 length)
{
    QByteArray header(kFrameHeaderBytes, Qt::Uninitialized);
    // A length of 300 becomes the bytes 00 00 01 2C.
    qToBigEndian(length, header.data());
    return header;
}

QByteArray encodeFrame(QByteArrayView payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + kFrameHeaderBytes);
    frame.append(frameHeader(quint32(payload.size())));
    frame.append(payload);
    return frame;
}

quint32 frameLength(const char header[kFrameHeaderBytes], quint32 maxFrameBytes)
{
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0)
        throw ProtocolError(QStringLiteral("协议错误：空的数据帧"));
    if (length > maxFrameBytes)
        throw ProtocolError(QStringLiteral("协议错误：数据帧过大（%1 字节，上限 %2 字节）").arg(length).arg(maxFrameBytes));
    return length;
}

quint32 FrameReader::announced() const
{
    if (pending() < kFrameHeaderBytes)
        return 0;
    // Not checked against the limit, so this can be a length that next() refuses.
    return qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
}

std::optional<QByteArray> FrameReader::next()
{
    if (pending() < kFrameHeaderBytes)
        return std::nullopt;
    const quint32 length = frameLength(m_buffer.constData() + m_offset, m_max);
    // Summed in 64 bits, so a length near the top of quint32 cannot wrap and look complete.
    if (quint64(pending()) < quint64(length) + kFrameHeaderBytes)
        return std::nullopt;
    if (m_offset == 0 && m_buffer.size() == qsizetype(length) + kFrameHeaderBytes) {
        // The buffer is exactly this frame: hand it over instead of copying it.
        QByteArray payload = std::move(m_buffer);
        m_buffer = QByteArray();
        payload.remove(0, kFrameHeaderBytes);
        return payload;
    }
    QByteArray payload = m_buffer.mid(m_offset + kFrameHeaderBytes, length);
    m_offset += kFrameHeaderBytes + qsizetype(length);
    // Compact once the consumed prefix dominates, so long sessions do not grow.
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    } else if (m_offset > 65536 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    return payload;
}
