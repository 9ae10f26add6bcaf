/*
 * Turns client requests into CBOR maps whose "op" entry names the operation. Small requests start
 * from withOp, gain their own keys in a QCborMap and leave through encode. The two that carry a
 * change log, applyUpdates and audit, append the map head and each key and value to a byte string
 * instead, so the order and number of entries are kept by hand. The functions share no state and
 * return the bare payload; a length header is added separately, by encodeFrame.
 */
#include "Requests.h"
#include "Cell.h"
#include "CborWriter.h"
#include "Protocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace {
QLatin1StringView key(const char *name) { return QLatin1StringView(name); }

QCborMap withOp(QLatin1StringView op)
{
    // A QCborMap appends new keys at its end, so the operation stays the first entry of the
    // encoded map, whatever the caller inserts afterwards.
    QCborMap map;
    map.insert(key("op"), op);
    return map;
}

QByteArray encode(const QCborMap &map) { return map.toCborValue().toCbor(); }
} // namespace

namespace requests {

QByteArray hello(const QString &progId, const QString &classId, int version)
{
    QCborMap map = withOp(proto::op::Hello);
    map.insert(key("version"), version);
    map.insert(key("progId"), progId);
    map.insert(key("classId"), classId);
    return encode(map);
}

QByteArray getRecords(const QString &provider, const QString &commandText, const ParamList &params)
{
    QCborMap map = withOp(proto::op::GetRecords);
    map.insert(key("provider"), provider);
    // Empty text and an empty list leave their keys out altogether, so the receiver must treat
    // "commandText" and "params" as optional.
    if (!commandText.isEmpty())
        map.insert(key("commandText"), commandText);
    if (!params.isEmpty())
        map.insert(key("params"), paramsToCbor(params));
    return encode(map);
}

QByteArray getPacket(const QString &provider, const QString &commandText, const ParamList &params,
                     const PacketSpec &packet)
{
    // The operation is the same as in getRecords; only the "packet" key tells the two requests
    // apart.
    QCborMap map = withOp(proto::op::GetRecords);
    map.insert(key("provider"), provider);
    if (!commandText.isEmpty())
        map.insert(key("commandText"), commandText);
    if (!params.isEmpty())
        map.insert(key("params"), paramsToCbor(params));
    map.insert(key("packet"), packetToCbor(packet));
    return encode(map);
}

QByteArray execute(const QString &provider, const QString &commandText, const ParamList &params)
{
    QCborMap map = withOp(proto::op::Execute);
    map.insert(key("provider"), provider);
    // Unlike in getRecords, both keys are written even when empty.
    map.insert(key("commandText"), commandText);
    map.insert(key("params"), paramsToCbor(params));
    return encode(map);
}

QByteArray applyUpdates(const QString &provider, const Delta &delta, int maxErrors)
{
    // The change log goes last so the server can read it straight from the bytes.
    std::string bytes;
    // The head announces how many key and value pairs follow: op, provider, maxErrors and delta
    // make 4. A new pair must raise this number too, or a decoder ends the map early and takes the
    // rest for trailing bytes.
    cbor::appendHead(bytes, cbor::Map, 4);
    cbor::appendText(bytes, QByteArrayView("op"));
    cbor::appendText(bytes, QByteArrayView(proto::op::ApplyUpdates.data(), proto::op::ApplyUpdates.size()));
    cbor::appendText(bytes, QByteArrayView("provider"));
    cbor::appendText(bytes, QStringView(provider));
    cbor::appendText(bytes, QByteArrayView("maxErrors"));
    cbor::appendInt(bytes, maxErrors);
    cbor::appendText(bytes, QByteArrayView("delta"));
    appendDelta(bytes, delta);
    return cbor::toByteArray(bytes);
}

QByteArray audit(const QString &action, const Delta &delta)
{
    // The change log goes last, as in applyUpdates.
    std::string bytes;
    // Three pairs here: op, action and delta. The count must follow any change to the entries
    // below.
    cbor::appendHead(bytes, cbor::Map, 3);
    cbor::appendText(bytes, QByteArrayView("op"));
    cbor::appendText(bytes, QByteArrayView(proto::op::Audit.data(), proto::op::Audit.size()));
    cbor::appendText(bytes, QByteArrayView("action"));
    cbor::appendText(bytes, QStringView(action));
    cbor::appendText(bytes, QByteArrayView("delta"));
    appendDelta(bytes, delta);
    return cbor::toByteArray(bytes);
}

QByteArray providerNames()
{
    return encode(withOp(proto::op::GetProviderNames));
}

QByteArray getParams(const QString &provider)
{
    QCborMap map = withOp(proto::op::GetParams);
    map.insert(key("provider"), provider);
    return encode(map);
}

QByteArray call(const QString &method, const QVariantList &args)
{
    QCborMap map = withOp(proto::op::Call);
    map.insert(key("method"), method);
    // Arguments carry no names, so their order in the array is their only identity. An empty list
    // still sends "args", as an empty array.
    QCborArray cborArgs;
    for (const QVariant &a : args)
        cborArgs.append(cellToCbor(a));
    map.insert(key("args"), cborArgs);
    return encode(map);
}

} // namespace requests
