/*
 * Decodes the frames of one fetch answer and feeds them to a sink. read() lets scan() walk a
 * frame's map, then judges what was found; scan() passes definitions to deliverFields() and rows
 * to deliverRows(). What lasts between frames is whether the first one is done, whether
 * definitions were seen, and a parked sink exception. Protocol violations leave at once, while a
 * parked exception waits for the last frame or a refusal.
 */
#include "FetchAnswer.h"
#include "CborCursor.h"
#include "Error.h"

#include <QCborValue>

namespace {
[[noreturn]] void malformed(const QString &what)
{
    throw ProtocolError(QStringLiteral("应答格式不正确：%1").arg(what));
}

QString readText(CborCursor &cursor, QByteArray &scratch)
{
    if (!cursor.isText())
        malformed(QStringLiteral("应为文本"));
    return QString::fromUtf8(cursor.readString(CborCursor::Text, scratch));
}

bool readBool(CborCursor &cursor)
{
    if (!cursor.isBool())
        malformed(QStringLiteral("应为布尔值"));
    return cursor.readBool();
}
} // namespace

void FetchAnswerReader::deliverFields(const QList<FieldDef> &fields)
{
    // Set before the sink is called: if beginFetch() throws, the definitions still count as
    // received, and the parked exception surfaces later instead of a complaint about missing
    // fields.
    m_fieldsKnown = true;
    if (m_sinkError)
        return;
    try {
        m_sink.beginFetch(fields);
    } catch (...) {
        m_sinkError = std::current_exception();
    }
}

bool FetchAnswerReader::deliverRows(CborCursor &cursor)
{
    if (!cursor.isArray())
        malformed(QStringLiteral("rows 不是数组"));
    const qint64 count = cursor.enterContainer(CborCursor::Array);
    for (qint64 done = 0; cursor.hasItem(count, done); ++done) {
        try {
            m_sink.readRow(cursor);
        } catch (const ProtocolError &) {
            // Bad bytes end the whole answer, so this one is not parked like the sink's own
            // failures below.
            throw;
        } catch (...) {
            m_sinkError = std::current_exception();
            // The cursor may now stand in the middle of a row, so the caller cannot go on reading
            // with it.
            return false;
        }
    }
    return true;
}

FetchAnswerReader::Frame FetchAnswerReader::scan(const QByteArray &payload, bool deliver)
{
    Frame frame;
    CborCursor cursor(payload);
    if (!cursor.isMap())
        malformed(QStringLiteral("不是 CBOR 映射"));
    QByteArray scratch;
    const qint64 entries = cursor.enterContainer(CborCursor::Map);
    for (qint64 done = 0; cursor.hasItem(entries, done); ++done) {
        const QString key = readText(cursor, scratch);
        if (key == QLatin1String("ok")) {
            frame.ok = readBool(cursor);
            frame.sawOk = true;
        } else if (key == QLatin1String("error")) {
            frame.error = readText(cursor, scratch);
        } else if (key == QLatin1String("more")) {
            frame.more = readBool(cursor);
        } else if (key == QLatin1String("fields")) {
            if (!m_first)
                malformed(QStringLiteral("字段定义只能在第一帧"));
            // A rescan starts with m_fieldsKnown already true; without this skip the frame's own
            // definitions would be refused as duplicates.
            if (!deliver) {
                cursor.skip();
                continue;
            }
            if (m_fieldsKnown)
                malformed(QStringLiteral("字段定义重复"));
            QCborParserError error;
            const QCborValue defs = QCborValue::fromCbor(cursor.readRawItem().toByteArray(), &error);
            if (error.error != QCborError::NoError)
                malformed(QStringLiteral("字段定义无法解码（%1）").arg(error.errorString()));
            deliverFields(fieldDefsFromCbor(defs));
        } else if (key == QLatin1String("rows")) {
            if (!cursor.isArray())
                malformed(QStringLiteral("rows 不是数组"));
            if (!deliver || m_sinkError) {
                cursor.skip();
            } else if (!m_fieldsKnown) {
                // Only the position is kept; read() returns to it once the whole map has been
                // seen.
                frame.heldRows = cursor.offset();
                cursor.skip();
            } else if (!deliverRows(cursor)) {
                // The sink gave up inside a row: read the frame again, rows skipped.
                return scan(payload, false);
            }
        } else {
            cursor.skip();
        }
    }
    if (!cursor.atEnd())
        malformed(QStringLiteral("映射之后还有多余的字节"));
    return frame;
}

bool FetchAnswerReader::read(const QByteArray &payload)
{
    Frame frame = scan(payload, true);
    // Later frames may leave out "ok": Frame::ok starts as true, so they count as accepted.
    if (m_first && !frame.sawOk)
        malformed(QStringLiteral("缺少 ok"));
    if (!frame.ok) {
        // A parked sink failure takes precedence over the server's message. The exchange empties
        // m_sinkError, so it is thrown only once.
        if (m_sinkError)
            std::rethrow_exception(std::exchange(m_sinkError, nullptr));
        throw AppError(frame.error.isEmpty() ? QStringLiteral("服务器拒绝了请求") : frame.error);
    }
    if (frame.heldRows >= 0) {
        if (!m_fieldsKnown)
            malformed(QStringLiteral("记录在字段定义之前"));
        if (!m_sinkError) {
            // The frame is already read whole; a sink that gives up here only stops.
            CborCursor cursor(QByteArrayView(payload).sliced(frame.heldRows));
            // The result can be ignored: scan() has already checked what follows the array, and a
            // failure is kept in m_sinkError.
            deliverRows(cursor);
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
