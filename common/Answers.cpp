/*
 * Builds the refusal payload and reads answers in two stages: readAnswerMap checks the form, and
 * readAnswer then turns a refusal into an AppError.
 */
#include "Answers.h"
#include "Error.h"

#include <QCborStreamReader>
#include <QCborValue>

QByteArray errorPayload(const QString &message)
{
    QCborMap answer;
    answer.insert(QLatin1StringView("ok"), false);
    answer.insert(QLatin1StringView("error"), message);
    return answer.toCborValue().toCbor();
}

QCborMap readAnswerMap(const QByteArray &payload)
{
    QCborStreamReader reader(payload);
    const QCborValue answer = QCborValue::fromCbor(reader);
    // The reader stops after one item, so its offset must equal the payload size; bytes left over
    // after a valid map are rejected too.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != payload.size() || !answer.isMap())
        throw ProtocolError(QStringLiteral("应答不是一个完整的 CBOR 映射"));
    const QCborMap map = answer.toMap();
    const QCborValue ok = map.value(QLatin1StringView("ok"));
    if (!ok.isBool())
        throw ProtocolError(QStringLiteral("应答缺少 ok"));
    return map;
}

QCborMap readAnswer(const QByteArray &payload)
{
    const QCborMap map = readAnswerMap(payload);
    if (!map.value(QLatin1StringView("ok")).toBool()) {
        const QCborValue error = map.value(QLatin1StringView("error"));
        // A refusal whose error is missing, not text or empty still raises AppError, with a
        // general text instead.
        if (!error.isString() || error.toString().isEmpty())
            throw AppError(QStringLiteral("服务器拒绝了请求"));
        throw AppError(error.toString());
    }
    return map;
}
