/*
 * Turns a packet description into a CBOR map and back. The writer leaves out absent bounds and
 * false flags, and the reader takes what is missing as unbounded or false, so the two must change
 * together. Only the reader checks: it throws ProtocolError for a bad size, key or flag, and the
 * writer sends whatever it is given.
 */
#include "Packet.h"
#include "Cell.h"
#include "Error.h"

#include <QCborMap>
#include <QCborValue>

namespace {
QLatin1StringView key(const char *name) { return QLatin1StringView(name); }
}

QCborValue packetToCbor(const PacketSpec &packet)
{
    QCborMap map;
    map.insert(key("size"), packet.size);
    map.insert(key("key"), packet.keyField);
    if (packet.lower.isValid()) {
        map.insert(key("lower"), cellToCbor(packet.lower));
        // An inclusive flag is written only along with its bound, as it means nothing without one.
        if (packet.lowerInclusive)
            map.insert(key("lowerInclusive"), true);
    }
    if (packet.upper.isValid()) {
        map.insert(key("upper"), cellToCbor(packet.upper));
        if (packet.upperInclusive)
            map.insert(key("upperInclusive"), true);
    }
    if (packet.backward)
        map.insert(key("backward"), true);
    if (packet.wholeKeys)
        map.insert(key("wholeKeys"), true);
    return map;
}

PacketSpec packetFromCbor(const QCborValue &value)
{
    if (!value.isMap())
        throw ProtocolError(QStringLiteral("协议错误：packet 不是映射"));
    const QCborMap map = value.toMap();
    PacketSpec packet;
    const QCborValue size = map.value(key("size"));
    // The range is checked on the 64-bit value, so the narrowing to int below cannot change it.
    if (!size.isInteger() || size.toInteger() < 1 || size.toInteger() > kMaxPacketRows)
        throw ProtocolError(QStringLiteral("协议错误：packet 的 size 必须是 1 到 %1 之间的整数").arg(kMaxPacketRows));
    packet.size = int(size.toInteger());
    const QCborValue field = map.value(key("key"));
    if (!field.isString() || field.toString().isEmpty())
        throw ProtocolError(QStringLiteral("协议错误：packet 缺少 key"));
    packet.keyField = field.toString();
    // A missing flag reads as false, but one present with another type, null included, is refused.
    auto flag = [&](const char *name) {
        const QCborValue v = map.value(key(name));
        if (!v.isUndefined() && !v.isBool())
            throw ProtocolError(QStringLiteral("协议错误：packet 的 %1 不是布尔值").arg(QLatin1StringView(name)));
        return v.isTrue();
    };
    const QCborValue lower = map.value(key("lower"));
    // Null counts as no bound here, just like a missing key; cellFromCbor sees only real values.
    if (!lower.isUndefined() && !lower.isNull())
        packet.lower = cellFromCbor(lower);
    packet.lowerInclusive = flag("lowerInclusive");
    const QCborValue upper = map.value(key("upper"));
    if (!upper.isUndefined() && !upper.isNull())
        packet.upper = cellFromCbor(upper);
    packet.upperInclusive = flag("upperInclusive");
    packet.backward = flag("backward");
    packet.wholeKeys = flag("wholeKeys");
    return packet;
}
