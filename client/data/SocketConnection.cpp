#include "SocketConnection.h"
#include <QCborStreamWriter>
#include "Cell.h"
#include "Error.h"
#include "Protocol.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QTcpSocket>
#include <QtEndian>
#include <exception>

namespace {
constexpr quint32 kMaxAnswerBytes = 256u * 1024u * 1024u;

QString readText(QCborStreamReader &reader)
{
    if (!reader.isString())
        throw ProtocolError(QStringLiteral("应答中应为文本"));
    QString text;
    auto r = reader.readString();
    while (r.status == QCborStreamReader::Ok) {
        text += r.data;
        r = reader.readString();
    }
    if (r.status == QCborStreamReader::Error)
        throw ProtocolError(QStringLiteral("应答中的文本无法解码"));
    return text;
}

bool readBool(QCborStreamReader &reader)
{
    if (!reader.isBool())
        throw ProtocolError(QStringLiteral("应答中应为布尔值"));
    const bool value = reader.toBool();
    reader.next();
    return value;
}
} // namespace

class SocketConnection::Link {
public:
    QTcpSocket socket;
};

SocketConnection::SocketConnection(QObject *parent) : QObject(parent) {}

SocketConnection::~SocketConnection() = default;

void SocketConnection::setAddress(const QString &address)
{
    m_address = address.trimmed();
}

void SocketConnection::setPort(quint16 port)
{
    m_port = port;
}

QString SocketConnection::host() const
{
    // "host:port"; an IPv6 address in brackets may carry a port as well.
    const QString a = m_address;
    if (a.startsWith(u'[')) {
        const qsizetype end = a.indexOf(u']');
        return end > 0 ? a.mid(1, end - 1) : a;
    }
    const qsizetype colon = a.lastIndexOf(u':');
    if (colon > 0 && a.indexOf(u':') == colon)
        return a.left(colon);
    return a;
}

quint16 SocketConnection::effectivePort() const
{
    const QString a = m_address;
    qsizetype colon = -1;
    if (a.startsWith(u'[')) {
        const qsizetype end = a.indexOf(u']');
        if (end > 0 && end + 1 < a.size() && a.at(end + 1) == u':')
            colon = end + 1;
    } else if (a.count(u':') == 1) {
        colon = a.indexOf(u':');
    }
    if (colon > 0) {
        bool ok = false;
        const uint port = a.mid(colon + 1).toUInt(&ok);
        if (ok && port > 0 && port <= 65535)
            return quint16(port);
    }
    return m_port;
}

QString SocketConnection::describeAddress() const
{
    return QStringLiteral("%1:%2").arg(host()).arg(effectivePort());
}

bool SocketConnection::connected() const
{
    return m_link && m_link->socket.state() == QAbstractSocket::ConnectedState;
}

void SocketConnection::setConnected(bool on)
{
    if (on)
        open();
    else
        close();
}

void SocketConnection::open()
{
    if (connected())
        return;
    m_link.reset();
    m_linkLost = false;
    if (host().isEmpty())
        throw AppError(QStringLiteral("请输入服务器地址"));
    auto link = std::make_unique<Link>();
    link->socket.connectToHost(host(), effectivePort());
    if (!link->socket.waitForConnected(m_timeoutMs)) {
        throw AppError(QStringLiteral("无法连接到服务器 %1：%2")
                           .arg(describeAddress(), link->socket.errorString()));
    }
    link->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_link = std::move(link);

    QCborMap hello;
    hello.insert(QLatin1StringView("op"), proto::op::Hello);
    hello.insert(QLatin1StringView("version"), proto::kVersion);
    hello.insert(QLatin1StringView("progId"), m_serverName);
    hello.insert(QLatin1StringView("classId"), m_serverGuid);
    try {
        request(hello);
    } catch (const AppError &e) {
        m_link.reset();
        m_linkLost = false;
        throw AppError(QStringLiteral("服务器 %1 拒绝了连接：%2").arg(describeAddress(), e.message()));
    }
    emit connectedChanged(true);
}

void SocketConnection::close()
{
    const bool was = connected();
    m_link.reset();
    m_linkLost = false;
    if (was)
        emit connectedChanged(false);
}

void SocketConnection::ensureOpen()
{
    if (connected())
        return;
    if (m_linkLost)
        throw AppError(QStringLiteral("与服务器 %1 的连接已断开").arg(describeAddress()));
    open();
}

void SocketConnection::failLink(const QString &reason)
{
    const bool was = m_link != nullptr;
    m_link.reset();
    m_linkLost = true;
    if (was)
        emit connectedChanged(false);
    throw AppError(reason);
}

void SocketConnection::send(const QByteArray &payload)
{
    QTcpSocket &s = m_link->socket;
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), header.data());
    auto fail = [&] {
        if (s.state() != QAbstractSocket::ConnectedState || s.error() != QAbstractSocket::SocketTimeoutError)
            failLink(QStringLiteral("与服务器 %1 的连接已断开：%2").arg(describeAddress(), s.errorString()));
        failLink(QStringLiteral("向服务器 %1 发送请求超时").arg(describeAddress()));
    };
    if (s.write(header) != 4 || s.write(payload) != payload.size())
        fail();
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(m_timeoutMs))
            fail();
    }
}

QByteArray SocketConnection::receiveFrame()
{
    QTcpSocket &s = m_link->socket;
    auto readExact = [&](char *out, qint64 wanted) {
        qint64 got = 0;
        while (got < wanted) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(m_timeoutMs)) {
                if (s.state() != QAbstractSocket::ConnectedState || s.error() != QAbstractSocket::SocketTimeoutError)
                    failLink(QStringLiteral("与服务器 %1 的连接已断开：%2").arg(describeAddress(), s.errorString()));
                failLink(QStringLiteral("等待服务器 %1 应答超时").arg(describeAddress()));
            }
            const qint64 n = s.read(out + got, wanted - got);
            if (n < 0)
                failLink(QStringLiteral("与服务器 %1 的连接已断开：%2").arg(describeAddress(), s.errorString()));
            got += n;
        }
    };
    char header[4];
    readExact(header, 4);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length == 0 || length > kMaxAnswerBytes)
        failLink(QStringLiteral("服务器 %1 的应答格式不正确（长度 %2）").arg(describeAddress()).arg(length));
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    readExact(payload.data(), length);
    return payload;
}

QCborMap SocketConnection::request(const QCborMap &requestMap)
{
    return requestEncoded(requestMap.toCborValue().toCbor());
}

QCborMap SocketConnection::requestEncoded(const QByteArray &requestPayload)
{
    ensureOpen();
    send(requestPayload);
    const QByteArray payload = receiveFrame();
    QCborParserError error;
    const QCborValue answer = QCborValue::fromCbor(payload, &error);
    if (error.error != QCborError::NoError || !answer.isMap())
        failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
    const QCborMap map = answer.toMap();
    if (!map.value(QLatin1StringView("ok")).toBool()) {
        QString message = map.value(QLatin1StringView("error")).toString();
        if (message.isEmpty())
            message = QStringLiteral("服务器 %1 拒绝了请求").arg(describeAddress());
        throw AppError(message);
    }
    return map;
}

void SocketConnection::getRecords(const QString &provider, const QString &commandText,
                                  const ParamList &params, FetchSink &sink)
{
    QCborMap req;
    req.insert(QLatin1StringView("op"), proto::op::GetRecords);
    req.insert(QLatin1StringView("provider"), provider);
    if (!commandText.isEmpty())
        req.insert(QLatin1StringView("commandText"), commandText);
    if (!params.isEmpty())
        req.insert(QLatin1StringView("params"), paramsToCbor(params));
    ensureOpen();
    send(req.toCborValue().toCbor());

    std::exception_ptr sinkError;
    bool fieldsKnown = false;
    bool first = true;
    bool more = true;
    while (more) {
        const QByteArray payload = receiveFrame();
        bool ok = !first;
        bool sawOk = false;
        bool sawMore = false;
        QString serverError;
        QCborValue deferredRows; // rows that came before the field definitions
        bool frameAbandoned = false;
        try {
            QCborStreamReader reader(payload);
            if (!reader.isMap() || !reader.enterContainer())
                throw ProtocolError(QString());
            while (reader.hasNext() && reader.lastError() == QCborError::NoError) {
                const QString key = readText(reader);
                if (key == QLatin1String("ok")) {
                    ok = readBool(reader);
                    sawOk = true;
                } else if (key == QLatin1String("error")) {
                    serverError = readText(reader);
                } else if (key == QLatin1String("more")) {
                    more = readBool(reader);
                    sawMore = true;
                } else if (key == QLatin1String("fields")) {
                    const QList<FieldDef> defs = fieldDefsFromCbor(QCborValue::fromCbor(reader));
                    if (!sinkError) {
                        try {
                            sink.beginFetch(defs);
                        } catch (...) {
                            sinkError = std::current_exception();
                        }
                    }
                    fieldsKnown = true;
                } else if (key == QLatin1String("rows")) {
                    if (!fieldsKnown || sinkError) {
                        deferredRows = QCborValue::fromCbor(reader);
                        continue;
                    }
                    if (!reader.isArray() || !reader.enterContainer())
                        throw ProtocolError(QString());
                    while (reader.hasNext() && reader.lastError() == QCborError::NoError) {
                        try {
                            sink.readRow(reader);
                        } catch (const ProtocolError &) {
                            throw;
                        } catch (...) {
                            sinkError = std::current_exception();
                            frameAbandoned = true;
                            break;
                        }
                    }
                    if (frameAbandoned)
                        break;
                    reader.leaveContainer();
                } else {
                    reader.next();
                }
            }
            if (!frameAbandoned && reader.lastError() != QCborError::NoError)
                throw ProtocolError(QString());
        } catch (const ProtocolError &) {
            failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
        }
        if (frameAbandoned) {
            // The sink gave up mid-row: read "more" from the whole frame so the
            // conversation stays in step.
            const QCborMap map = QCborValue::fromCbor(payload).toMap();
            more = map.value(QLatin1StringView("more")).toBool();
            sawMore = true;
        }
        if (first && !sawOk)
            failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
        if (!ok) {
            if (sinkError)
                std::rethrow_exception(sinkError);
            throw AppError(serverError.isEmpty() ? QStringLiteral("服务器拒绝了请求") : serverError);
        }
        if (!sawMore)
            more = false;
        if (deferredRows.isArray() && fieldsKnown && !sinkError) {
            const QByteArray rows = deferredRows.toCbor();
            QCborStreamReader reader(rows);
            reader.enterContainer();
            try {
                while (reader.hasNext() && reader.lastError() == QCborError::NoError)
                    sink.readRow(reader);
            } catch (...) {
                sinkError = std::current_exception();
            }
        }
        first = false;
    }
    if (sinkError)
        std::rethrow_exception(sinkError);
    if (!fieldsKnown)
        failLink(QStringLiteral("服务器 %1 的应答缺少字段定义").arg(describeAddress()));
}

qint64 SocketConnection::execute(const QString &provider, const QString &commandText, const ParamList &params)
{
    QCborMap req;
    req.insert(QLatin1StringView("op"), proto::op::Execute);
    req.insert(QLatin1StringView("provider"), provider);
    req.insert(QLatin1StringView("commandText"), commandText);
    req.insert(QLatin1StringView("params"), paramsToCbor(params));
    return request(req).value(QLatin1StringView("rowsAffected")).toInteger();
}

ApplyResult SocketConnection::applyUpdates(const QString &provider, const Delta &delta, int maxErrors)
{
    // A change log can be large: it goes last, encoded straight into the payload
    // (encodeDelta), with no QCborValue tree of it.
    QByteArray entries;
    {
        QCborStreamWriter writer(&entries);
        writer.append(QLatin1StringView("op"));
        writer.append(proto::op::ApplyUpdates);
        writer.append(QLatin1StringView("provider"));
        writer.append(provider);
        writer.append(QLatin1StringView("maxErrors"));
        writer.append(qint64(maxErrors));
        writer.append(QLatin1StringView("delta"));
    }
    const QByteArray payload = QByteArray(1, char(0xa4)) + entries + encodeDelta(delta); // a map of four entries
    const QCborMap answer = requestEncoded(payload);
    try {
        return applyResultFromCbor(answer.toCborValue());
    } catch (const ProtocolError &) {
        failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
    }
}

QStringList SocketConnection::providerNames()
{
    QCborMap req;
    req.insert(QLatin1StringView("op"), proto::op::GetProviderNames);
    QStringList names;
    for (const QCborValue &v : request(req).value(QLatin1StringView("names")).toArray())
        names.append(v.toString());
    return names;
}

ParamList SocketConnection::getParams(const QString &provider)
{
    QCborMap req;
    req.insert(QLatin1StringView("op"), proto::op::GetParams);
    req.insert(QLatin1StringView("provider"), provider);
    const QCborMap answer = request(req);
    try {
        return paramsFromCbor(answer.value(QLatin1StringView("params")));
    } catch (const ProtocolError &) {
        failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
    }
}

QVariant SocketConnection::call(const QString &method, QVariantList &args)
{
    QCborMap req;
    req.insert(QLatin1StringView("op"), proto::op::Call);
    req.insert(QLatin1StringView("method"), method);
    QCborArray cborArgs;
    for (const QVariant &a : args)
        cborArgs.append(cellToCbor(a));
    req.insert(QLatin1StringView("args"), cborArgs);
    const QCborMap answer = request(req);
    try {
        const QCborArray returned = answer.value(QLatin1StringView("args")).toArray();
        for (qsizetype i = 0; i < returned.size() && i < args.size(); ++i)
            args[i] = cellFromCbor(returned.at(i));
        return cellFromCbor(answer.value(QLatin1StringView("result")));
    } catch (const ProtocolError &) {
        failLink(QStringLiteral("服务器 %1 的应答格式不正确").arg(describeAddress()));
    }
}

QVariant SocketConnection::call(const QString &method, const QVariantList &args)
{
    QVariantList copy = args;
    return call(method, copy);
}
