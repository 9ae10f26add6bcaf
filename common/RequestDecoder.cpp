#include "RequestDecoder.h"
#include "Error.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <limits>

Request decodeRequest(const QByteArray &payload)
{
    auto malformed = [](QCborStreamReader &reader) {
        return ProtocolError(QStringLiteral("协议错误：请求不是合法的 CBOR（%1）").arg(reader.lastError().toString()));
    };
    QCborStreamReader reader(payload);
    if (!reader.isMap()) {
        const QCborValue value = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError)
            throw malformed(reader);
        if (reader.currentOffset() != payload.size())
            throw ProtocolError(QStringLiteral("协议错误：请求的 CBOR 映射之后还有多余的字节"));
        throw ProtocolError(QStringLiteral("协议错误：请求不是 CBOR 映射"));
    }
    Request request;
    quint64 left = reader.isLengthKnown() ? reader.length() : std::numeric_limits<quint64>::max();
    reader.enterContainer();
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const QCborValue name = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError)
            break;
        --left;
        if (name.isString() && name.toString() == QLatin1StringView("delta")) {
            if (request.delta) { // the first of repeated keys counts
                while (reader.isTag() && reader.next()) { // a tag and the item it tags go together
                }
                reader.next();
                continue;
            }
            if (left == 0) {
                // The last entry fills the rest of the payload: read straight from the
                // bytes, which also refuses anything after the map.
                request.delta = readDelta(QByteArrayView(payload).sliced(reader.currentOffset()));
                return request;
            }
            request.delta = readDelta(reader);
            continue;
        }
        const QCborValue value = QCborValue::fromCbor(reader);
        if (reader.lastError() != QCborError::NoError)
            break;
        // Only text keys name anything; the first of repeated keys counts.
        if (name.isString() && !request.map.contains(name.toString()))
            request.map.insert(name.toString(), value);
    }
    if (reader.lastError() == QCborError::NoError)
        reader.leaveContainer();
    if (reader.lastError() != QCborError::NoError)
        throw malformed(reader);
    if (reader.currentOffset() != payload.size())
        throw ProtocolError(QStringLiteral("协议错误：请求的 CBOR 映射之后还有多余的字节"));
    return request;
}
