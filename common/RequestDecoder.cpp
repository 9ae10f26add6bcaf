/*
 * Reads a request payload into a typed Request under fixed limits. decodeRequest() walks the outer
 * map itself, keeps the values of known keys through BoundedReader, skips the others, and hands
 * the change log to readDelta(). typed() then converts what was kept; refusals of params, packet
 * and args are stored there and raised only when an operation asks for the value. Broken CBOR,
 * exceeded limits and refusals from reading the change log in the payload end the decoding at
 * once.
 */
#include "RequestDecoder.h"
#include "Cell.h"
#include "Error.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>

#include <limits>

namespace {
// The keys any request may name; others are skipped unread.
const QSet<QString> &knownKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("op"),      QStringLiteral("version"),   QStringLiteral("progId"),
        QStringLiteral("classId"), QStringLiteral("provider"),  QStringLiteral("commandText"),
        QStringLiteral("params"),  QStringLiteral("maxErrors"), QStringLiteral("method"),
        QStringLiteral("args"),    QStringLiteral("packet"),    QStringLiteral("action")};
    return keys;
}

QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}

std::optional<qint64> integer(const QCborValue &value)
{
    return value.isInteger() ? std::optional<qint64>(value.toInteger()) : std::nullopt;
}

template <class T, class Read>
Decoded<T> decoded(Read read)
{
    Decoded<T> result;
    // Only ProtocolError becomes a stored refusal; other exceptions pass through.
    try {
        result.value = read();
    } catch (const ProtocolError &error) {
        result.refusal = error.message();
    }
    return result;
}

QVariantList argsFromCbor(const QCborValue &value)
{
    if (!value.isUndefined() && !value.isNull() && !value.isArray())
        throw ProtocolError(QStringLiteral("协议错误：args 不是数组"));
    QVariantList args;
    // An absent or null value converts to an empty array, so it gives an empty list.
    for (const QCborValue &arg : value.toArray())
        args.append(cellFromCbor(arg));
    return args;
}

// Reads values with every count checked before anything is kept, so the memory and
// time a request costs grow with its size and never faster.
class BoundedReader {
public:
    // Keeps references to the reader, payload and limits, which must outlive this object. The
    // payload must be the very bytes the reader was opened on, because refuseTaggedContainer()
    // uses the reader's offset as an index into it.
    BoundedReader(QCborStreamReader &reader, const QByteArray &payload, const RequestLimits &limits)
        : m_reader(reader), m_payload(payload), m_limits(limits), m_items(limits.maxItems)
    {
    }

    QCborValue value(int depth)
    {
        enter(depth);
        if (m_reader.isArray()) {
            QCborArray array;
            openContainer();
            while (m_reader.hasNext())
                array.append(value(depth + 1));
            closeContainer();
            return array;
        }
        if (m_reader.isMap()) {
            // A declared length can be refused before any entry is read; the counter in the loop
            // below covers maps that declare none.
            if (m_reader.isLengthKnown() && m_reader.length() > quint64(m_limits.maxNestedKeys))
                tooLarge();
            QCborMap map;
            openContainer();
            int keys = 0;
            while (m_reader.hasNext()) {
                if (++keys > m_limits.maxNestedKeys)
                    tooLarge();
                const QCborValue key = value(depth + 1);
                // The item is read even when its key is a repeat, since the reader has to move
                // past it.
                const QCborValue item = value(depth + 1);
                if (!map.contains(key)) // the first of repeated keys counts
                    map.insert(key, item);
            }
            closeContainer();
            return map;
        }
        // Must come before fromCbor(), which would read a tagged container whole without the depth
        // and item checks made here.
        if (m_reader.isTag())
            refuseTaggedContainer();
        const QCborValue scalar = QCborValue::fromCbor(m_reader);
        check();
        return scalar;
    }

    // Spends from the same depth and item budget as value(), so unknown keys cannot carry
    // unlimited content. A map entry is two items, hence the second call.
    void skip(int depth)
    {
        enter(depth);
        if (m_reader.isArray() || m_reader.isMap()) {
            const bool isMap = m_reader.isMap();
            openContainer();
            while (m_reader.hasNext()) {
                skip(depth + 1);
                if (isMap)
                    skip(depth + 1);
            }
            closeContainer();
            return;
        }
        if (m_reader.isTag())
            refuseTaggedContainer();
        if (!m_reader.next())
            malformed();
    }

    void check()
    {
        if (m_reader.lastError() != QCborError::NoError)
            malformed();
    }
    [[noreturn]] void malformed()
    {
        throw ProtocolError(QStringLiteral("协议错误：请求不是合法的 CBOR（%1）").arg(m_reader.lastError().toString()));
    }
    [[noreturn]] static void tooLarge()
    {
        throw ProtocolError(QStringLiteral("协议错误：请求的条目过多或嵌套过深"));
    }

private:
    void enter(int depth)
    {
        // A pending read error is reported first, before the caller judges the type of the current
        // item.
        check();
        // Each value costs one item, containers and map keys included: {"a": 1} costs three. With
        // maxItems at 100000 the 100000th value still passes and the next brings the count to -1.
        if (depth > m_limits.maxDepth || --m_items < 0)
            tooLarge();
    }
    void openContainer()
    {
        if (!m_reader.enterContainer())
            malformed();
    }
    void closeContainer()
    {
        check();
        if (!m_reader.leaveContainer())
            malformed();
    }
    // A cell's tag (a date-time) tags a scalar; a tagged container is read by nothing.
    void refuseTaggedContainer()
    {
        const qint64 at = m_reader.currentOffset();
        // The stream reader cannot step back, so a second one looks ahead from the same offset and
        // leaves the main reader on the tag. The loop runs through a chain of tags to the item
        // they finally apply to.
        QCborStreamReader ahead(m_payload.constData() + at, m_payload.size() - at);
        while (ahead.isTag() && ahead.next()) {
        }
        if (ahead.isArray() || ahead.isMap())
            throw ProtocolError(QStringLiteral("协议错误：请求含有不支持的带标记容器"));
    }

    QCborStreamReader &m_reader;
    const QByteArray &m_payload;
    const RequestLimits &m_limits;
    qint64 m_items;
};
} // namespace

RequestText RequestText::from(const QCborValue &value)
{
    if (value.isUndefined())
        return {};
    if (value.isNull())
        return {Kind::Null, {}};
    if (value.isString())
        return {Kind::Text, value.toString()};
    return {Kind::Other, {}};
}

QString RequestText::required(const char *key) const
{
    if (kind != Kind::Text)
        throw ProtocolError(QStringLiteral("协议错误：请求缺少文本字段 %1").arg(QLatin1StringView(key)));
    return text;
}

QString RequestText::optional(const char *key) const
{
    if (kind == Kind::Other)
        throw ProtocolError(QStringLiteral("协议错误：字段 %1 不是文本").arg(QLatin1StringView(key)));
    return text;
}

namespace {
// The request from the keys it carried and its change log, when it had one apart.
Request typed(const QCborMap &map, std::optional<Delta> delta)
{
    Request request;
    request.op = RequestText::from(map.value(key("op")));
    request.version = integer(map.value(key("version")));
    request.progId = RequestText::from(map.value(key("progId")));
    request.classId = RequestText::from(map.value(key("classId")));
    request.provider = RequestText::from(map.value(key("provider")));
    request.commandText = RequestText::from(map.value(key("commandText")));
    const QCborValue params = map.value(key("params"));
    request.params = decoded<ParamList>([&] { return paramsFromCbor(params); });
    // Stays false when params was refused, so a malformed list is not mistaken for an empty one.
    request.noParams = request.params.value && request.params.value->isEmpty();
    request.maxErrors = integer(map.value(key("maxErrors")));
    request.method = RequestText::from(map.value(key("method")));
    request.action = RequestText::from(map.value(key("action")));
    const QCborValue packet = map.value(key("packet"));
    request.hasPacket = !packet.isUndefined() && !packet.isNull();
    if (request.hasPacket)
        request.packet = decoded<PacketSpec>([&] { return packetFromCbor(packet); });
    const QCborValue args = map.value(key("args"));
    request.args = decoded<QVariantList>([&] { return argsFromCbor(args); });
    if (delta) {
        request.delta.value = std::move(delta);
    } else {
        // Built by hand, the change log may stand in the map; a missing one is
        // refused as a change log that is not a map.
        const QByteArray bytes = map.value(key("delta")).toCbor();
        request.delta = decoded<Delta>([&] { return readDelta(QByteArrayView(bytes)); });
    }
    return request;
}
} // namespace

Request::Request(const QCborMap &map) : Request(typed(map, std::nullopt)) {}

Request decodeRequest(const QByteArray &payload, const RequestLimits &limits)
{
    QCborStreamReader reader(payload);
    BoundedReader bounded(reader, payload, limits);
    if (!reader.isMap()) {
        // Reading the item through first lets broken CBOR be reported as such, then trailing
        // bytes, and only then the wrong type.
        bounded.skip(0);
        if (reader.currentOffset() != payload.size())
            throw ProtocolError(QStringLiteral("协议错误：请求的 CBOR 映射之后还有多余的字节"));
        throw ProtocolError(QStringLiteral("协议错误：请求不是 CBOR 映射"));
    }
    if (reader.isLengthKnown() && reader.length() > quint64(limits.maxKeys))
        BoundedReader::tooLarge();
    QCborMap map;
    std::optional<Delta> delta;
    // Entries still to come. A map of unknown length starts at the largest value, so in practice
    // it never reaches 0 and its change log is read through the stream reader.
    quint64 left = reader.isLengthKnown() ? reader.length() : std::numeric_limits<quint64>::max();
    if (!reader.enterContainer())
        bounded.malformed();
    int keys = 0;
    while (reader.hasNext()) {
        bounded.check();
        if (++keys > limits.maxKeys)
            BoundedReader::tooLarge();
        // Counted down before the value is read, so 0 means this entry is the last: with "op" then
        // "delta" it goes from 2 to 1 to 0, and the change log takes the direct path below.
        --left;
        QString name;
        if (reader.isString()) {
            const QCborValue key = bounded.value(1);
            name = key.toString();
        } else {
            // The name stays empty, which matches no known key, so the value is skipped further
            // down.
            bounded.skip(1); // only text keys name anything
        }
        if (name == QLatin1StringView("delta")) {
            if (delta) { // the first of repeated keys counts
                bounded.skip(1);
                continue;
            }
            if (left == 0) {
                // The last entry fills the rest of the payload: read straight from the
                // bytes, which also refuses anything after the map.
                delta = readDelta(QByteArrayView(payload).sliced(reader.currentOffset()));
                return typed(map, std::move(delta));
            }
            delta = readDelta(reader);
            continue;
        }
        // The second test makes the first of repeated keys count, as for nested maps.
        if (!knownKeys().contains(name) || map.contains(name)) {
            bounded.skip(1);
            continue;
        }
        map.insert(name, bounded.value(1));
    }
    // hasNext() can also turn false because of a read error, so that is ruled out before the map
    // is taken as finished.
    bounded.check();
    if (!reader.leaveContainer())
        bounded.malformed();
    // After the map is left, the offset must be at the end of the payload; anything beyond it
    // refuses the request.
    if (reader.currentOffset() != payload.size())
        throw ProtocolError(QStringLiteral("协议错误：请求的 CBOR 映射之后还有多余的字节"));
    return typed(map, std::move(delta));
}
