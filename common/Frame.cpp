#include "Frame.h"
#include "Error.h"

#include <QtEndian>

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(payload.size() + 4);
    const quint32 length = qToBigEndian(quint32(payload.size()));
    frame.append(reinterpret_cast<const char *>(&length), 4);
    frame.append(payload);
    return frame;
}

std::optional<QByteArray> FrameReader::next()
{
    if (m_buffer.size() - m_offset < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length == 0)
        throw ProtocolError(QStringLiteral("协议错误：空的数据帧"));
    if (length > m_max)
        throw ProtocolError(QStringLiteral("协议错误：数据帧过大（%1 字节，上限 %2 字节）").arg(length).arg(m_max));
    if (quint64(m_buffer.size() - m_offset) < quint64(length) + 4)
        return std::nullopt;
    QByteArray payload = m_buffer.mid(m_offset + 4, length);
    m_offset += 4 + qsizetype(length);
    // Compact once the consumed prefix dominates, so long sessions do not grow.
    if (m_offset > 65536 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    } else if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return payload;
}
