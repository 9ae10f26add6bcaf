#include "FetchAnswer.h"
#include "Error.h"

#include <QCborStreamReader>
#include <QCborValue>

namespace {
[[noreturn]] void malformed(const QString &what)
{
    throw ProtocolError(QStringLiteral("应答格式不正确：%1").arg(what));
}

void checkReader(QCborStreamReader &reader)
{
    if (reader.lastError() != QCborError::NoError)
        malformed(QStringLiteral("CBOR 无法解码（%1）").arg(reader.lastError().toString()));
}

QString readText(QCborStreamReader &reader)
{
    if (!reader.isString())
        malformed(QStringLiteral("应为文本"));
    QString text;
    auto r = reader.readString();
    while (r.status == QCborStreamReader::Ok) {
        text += r.data;
        r = reader.readString();
    }
    if (r.status == QCborStreamReader::Error)
        malformed(QStringLiteral("文本无法解码"));
    return text;
}

bool readBool(QCborStreamReader &reader)
{
    if (!reader.isBool())
        malformed(QStringLiteral("应为布尔值"));
    const bool value = reader.toBool();
    reader.next();
    return value;
}

void skip(QCborStreamReader &reader)
{
    reader.next();
    checkReader(reader);
}
} // namespace

void FetchAnswerReader::deliverFields(const QList<FieldDef> &fields)
{
    m_fieldsKnown = true;
    if (m_sinkError)
        return;
    try {
        m_sink.beginFetch(fields);
    } catch (...) {
        m_sinkError = std::current_exception();
    }
}

bool FetchAnswerReader::deliverRows(QCborStreamReader &reader)
{
    if (!reader.isArray() || !reader.enterContainer())
        malformed(QStringLiteral("rows 不是数组"));
    while (reader.hasNext()) {
        checkReader(reader);
        try {
            m_sink.readRow(reader);
        } catch (const ProtocolError &) {
            throw;
        } catch (...) {
            m_sinkError = std::current_exception();
            return false;
        }
    }
    checkReader(reader);
    reader.leaveContainer();
    checkReader(reader);
    return true;
}

FetchAnswerReader::Frame FetchAnswerReader::scan(const QByteArray &payload, bool deliver)
{
    Frame frame;
    QCborStreamReader reader(payload);
    if (!reader.isMap() || !reader.enterContainer())
        malformed(QStringLiteral("不是 CBOR 映射"));
    while (reader.hasNext()) {
        checkReader(reader);
        const QString key = readText(reader);
        if (key == QLatin1String("ok")) {
            frame.ok = readBool(reader);
            frame.sawOk = true;
        } else if (key == QLatin1String("error")) {
            frame.error = readText(reader);
        } else if (key == QLatin1String("more")) {
            frame.more = readBool(reader);
        } else if (key == QLatin1String("fields")) {
            if (!m_first)
                malformed(QStringLiteral("字段定义只能在第一帧"));
            if (!deliver) {
                skip(reader);
                continue;
            }
            if (m_fieldsKnown)
                malformed(QStringLiteral("字段定义重复"));
            const QCborValue defs = QCborValue::fromCbor(reader);
            checkReader(reader);
            deliverFields(fieldDefsFromCbor(defs));
        } else if (key == QLatin1String("rows")) {
            if (!reader.isArray())
                malformed(QStringLiteral("rows 不是数组"));
            if (!deliver || m_sinkError) {
                skip(reader);
            } else if (!m_fieldsKnown) {
                frame.heldRows = reader.currentOffset();
                skip(reader);
            } else if (!deliverRows(reader)) {
                // The sink gave up inside a row: read the frame again, rows skipped.
                return scan(payload, false);
            }
        } else {
            skip(reader);
        }
        checkReader(reader);
    }
    checkReader(reader);
    reader.leaveContainer();
    checkReader(reader);
    if (reader.currentOffset() != payload.size())
        malformed(QStringLiteral("映射之后还有多余的字节"));
    return frame;
}

bool FetchAnswerReader::read(const QByteArray &payload)
{
    Frame frame = scan(payload, true);
    if (m_first && !frame.sawOk)
        malformed(QStringLiteral("缺少 ok"));
    if (!frame.ok) {
        if (m_sinkError)
            std::rethrow_exception(std::exchange(m_sinkError, nullptr));
        throw AppError(frame.error.isEmpty() ? QStringLiteral("服务器拒绝了请求") : frame.error);
    }
    if (frame.heldRows >= 0) {
        if (!m_fieldsKnown)
            malformed(QStringLiteral("记录在字段定义之前"));
        if (!m_sinkError) {
            // The frame is already read whole; a sink that gives up here only stops.
            QCborStreamReader reader(payload.constData() + frame.heldRows, payload.size() - frame.heldRows);
            deliverRows(reader);
        }
    }
    if (!m_fieldsKnown)
        malformed(QStringLiteral("缺少字段定义"));
    m_first = false;
    if (!frame.more)
        finish();
    return frame.more;
}

void FetchAnswerReader::finish()
{
    if (m_sinkError)
        std::rethrow_exception(std::exchange(m_sinkError, nullptr));
}
