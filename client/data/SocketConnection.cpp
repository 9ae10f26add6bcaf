/*
 * Carries requests to the server over one framed TCP or TLS link and turns the answers into
 * values. For each request ensureOpen() sees to a usable link, send() writes the encoded frame and
 * receiveFrame() waits for the answer, which is then decoded. Failures on the wire and answers
 * that cannot be decoded end in failLink(), which drops the link and throws. m_linkLost,
 * m_loggedIn and m_renewing then decide whether the next request connects plainly, has the login
 * renewed, or fails.
 */
#include "SocketConnection.h"
#include "Answers.h"
#include "Cell.h"
#include "Error.h"
#include "Frame.h"
#include "Protocol.h"
#include "Requests.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSslSocket>

class SocketConnection::Link {
public:
    // Without TLS it speaks plain TCP.
    QSslSocket socket;
};

namespace {
ClientTls &defaultTls()
{
    // Built on first use, so it is ready even for a connection created during static
    // initialisation.
    static ClientTls tls;
    return tls;
}

// What the connection says of a server it could not reach, could not secure, or lost.
QString notReached(const QString &address, const QString &why)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside the address is not
    // taken for a place marker.
    return QStringLiteral("无法连接到服务器 %1：%2").arg(address, why);
}

QString notSecured(const QString &address, const QString &why)
{
    return QStringLiteral("无法与服务器 %1 建立加密连接：%2").arg(address, why);
}

QString linkLost(const QString &address, const QString &why)
{
    return QStringLiteral("与服务器 %1 的连接已断开：%2").arg(address, why);
}
} // namespace

// Copies the default, so a later setDefaultTls() leaves this connection as it is.
SocketConnection::SocketConnection(QObject *parent) : QObject(parent), m_tls(defaultTls()) {}

void SocketConnection::setDefaultTls(const ClientTls &tls)
{
    defaultTls() = tls;
}

// Defined here, where Link is complete: unique_ptr cannot delete a type that is only declared.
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
    // For "[::1]:300" the bracket closes at index 4 and mid(1, 3) gives "::1". Without a closing
    // bracket the text is returned whole.
    if (a.startsWith(u'[')) {
        const qsizetype end = a.indexOf(u']');
        return end > 0 ? a.mid(1, end - 1) : a;
    }
    // Only a lone colon splits off a port: "server:300" gives "server", while "::1" has several
    // colons and is all host.
    const qsizetype colon = a.lastIndexOf(u':');
    if (colon > 0 && a.indexOf(u':') == colon)
        return a.left(colon);
    return a;
}

// Splits the address as host() does. A port that is not a number from 1 to 65535 falls back to
// m_port: "server:300" gives 300, "server:70000" gives m_port.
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
    m_loggedIn = false;
    if (host().isEmpty())
        throw AppError(QStringLiteral("请输入服务器地址"));
    // Held locally until the socket is connected and, with TLS, checked; a throw on the way
    // destroys it and m_link stays empty.
    auto link = std::make_unique<Link>();
    if (m_tls.enabled) {
        configureClientTls(link->socket, m_tls);
        link->socket.connectToHostEncrypted(host(), effectivePort());
        if (!link->socket.waitForEncrypted(m_timeoutMs)) {
            QSslSocket &socket = link->socket;
            // These network errors without a certificate complaint mean the server was not
            // reached. Other failures raise ConnectionRefused, so a caller can tell the two apart.
            const bool neverReached = socket.sslHandshakeErrors().isEmpty() &&
                                      (socket.error() == QAbstractSocket::ConnectionRefusedError ||
                                       socket.error() == QAbstractSocket::HostNotFoundError ||
                                       socket.error() == QAbstractSocket::NetworkError ||
                                       socket.error() == QAbstractSocket::SocketAccessError ||
                                       socket.error() == QAbstractSocket::SocketResourceError);
            if (neverReached)
                throw AppError(notReached(describeAddress(), describeSocketError(socket)));
            throw ConnectionRefused(
                notSecured(describeAddress(), describeTlsFailure(socket)));
        }
        try {
            // Runs before the hello, so no request goes out on a link whose certificate fails this
            // check.
            checkPinnedCertificate(link->socket, m_tls);
        } catch (const AppError &e) {
            throw ConnectionRefused(
                notSecured(describeAddress(), e.message()));
        }
    } else {
        link->socket.connectToHost(host(), effectivePort());
        if (!link->socket.waitForConnected(m_timeoutMs)) {
            throw AppError(notReached(describeAddress(), describeSocketError(link->socket)));
        }
    }
    link->socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // request() works on m_link, so the link must be in place before the hello is sent.
    m_link = std::move(link);

    try {
        request(requests::hello(m_serverName, m_serverGuid, proto::kVersion));
    } catch (const AppError &e) {
        // The failed hello may have set m_linkLost through failLink(). No session existed yet, so
        // it is cleared and the next request may simply connect.
        m_link.reset();
        m_linkLost = false;
        throw ConnectionRefused(QStringLiteral("服务器 %1 拒绝了连接：%2").arg(describeAddress(), e.message()));
    }
    emit connectedChanged(true);
}

void SocketConnection::close()
{
    // Read before the reset, as connected() is false without a link. Clearing both flags makes
    // this a deliberate end: the next request connects without a login renewal.
    const bool was = connected();
    m_link.reset();
    m_linkLost = false;
    m_loggedIn = false;
    if (was)
        emit connectedChanged(false);
}

bool SocketConnection::linkStillUp()
{
    if (!connected())
        return false;
    QSslSocket &s = m_link->socket;
    // A look without waiting: it notices a close that no event loop has seen yet.
    if (s.bytesAvailable() == 0)
        s.waitForReadyRead(0);
    // Bytes waiting between requests belong to none of them, and the next request would read them
    // as its own answer.
    return s.bytesAvailable() == 0 && s.state() == QAbstractSocket::ConnectedState;
}

void SocketConnection::ensureOpen()
{
    if (linkStillUp())
        return;
    // Once logged in, a link that went away on its own, not through close(), counts as
    // lost as well: a new one would not be logged in. Before login nothing is lost.
    const bool lost = m_linkLost || (m_loggedIn && m_link != nullptr);
    // The old link has to go first: one with unasked bytes waiting still counts as connected, and
    // open() would return without replacing it.
    if (m_link) {
        const bool was = connected();
        m_link.reset();
        if (was)
            emit connectedChanged(false);
    }
    if (!lost || m_renewing) {
        // The renewal's own requests (the login) go over a plain new link.
        open();
        return;
    }
    // Stays set after the throw below, so later requests fail too until open() or close() clears
    // it or a renewal is set.
    m_linkLost = true;
    if (!m_loginRenewal)
        throw AppError(QStringLiteral("与服务器 %1 的连接已断开").arg(describeAddress()));
    renewLink();
}

void SocketConnection::renewLink()
{
    // open() clears m_linkLost before it connects. Unless a failure sets it again, the next
    // ensureOpen() would see nothing lost and use a link without a login.
    try {
        open();
    } catch (...) {
        m_linkLost = true; // an unreachable server: the next request tries again
        throw;
    }
    // Makes ensureOpen() open links plainly, so the renewal's own login request cannot start
    // another renewal inside this one.
    m_renewing = true;
    try {
        m_loginRenewal();
    } catch (...) {
        m_renewing = false;
        // Never leave a link that is not logged in for later requests to use.
        m_link.reset();
        m_linkLost = true;
        emit connectedChanged(false);
        throw;
    }
    m_renewing = false;
    // The renewal can return normally although its link has dropped meanwhile; the waiting request
    // must not go on then.
    if (!connected()) {
        m_linkLost = true;
        throw AppError(QStringLiteral("与服务器 %1 的连接已断开").arg(describeAddress()));
    }
}

void SocketConnection::failLink(const QString &reason)
{
    // Tests the pointer, not connected(): a socket that has dropped is no longer connected, yet
    // listeners must still be told.
    const bool was = m_link != nullptr;
    m_link.reset();
    m_linkLost = true;
    if (was)
        emit connectedChanged(false);
    throw AppError(reason);
}

void SocketConnection::send(const QByteArray &payload)
{
    QSslSocket &s = m_link->socket;
    // failLink() destroys the socket behind s, so the reason is built before the call. It always
    // throws, so s is not touched afterwards.
    auto fail = [&] {
        if (s.state() != QAbstractSocket::ConnectedState || s.error() != QAbstractSocket::SocketTimeoutError)
            failLink(linkLost(describeAddress(), describeSocketError(s)));
        failLink(QStringLiteral("向服务器 %1 发送请求超时").arg(describeAddress()));
    };
    const QByteArray header = frameHeader(quint32(payload.size()));
    if (s.write(header) != header.size() || s.write(payload) != payload.size())
        fail();
    // write() may only queue the bytes. The timeout covers a single wait, so a slow link that
    // keeps taking data does not fail.
    while (s.bytesToWrite() > 0) {
        if (!s.waitForBytesWritten(m_timeoutMs))
            fail();
    }
}

QByteArray SocketConnection::receiveFrame()
{
    QSslSocket &s = m_link->socket;
    // Gathers bytes over as many reads as it takes: with 10 wanted and 4 arrived, the next read
    // asks for 6 at out + 4. The timeout starts afresh with each wait.
    auto readExact = [&](char *out, qint64 wanted) {
        qint64 got = 0;
        while (got < wanted) {
            if (s.bytesAvailable() == 0 && !s.waitForReadyRead(m_timeoutMs)) {
                if (s.state() != QAbstractSocket::ConnectedState || s.error() != QAbstractSocket::SocketTimeoutError)
                    failLink(linkLost(describeAddress(), describeSocketError(s)));
                failLink(QStringLiteral("等待服务器 %1 应答超时").arg(describeAddress()));
            }
            const qint64 n = s.read(out + got, wanted - got);
            if (n < 0)
                failLink(linkLost(describeAddress(), describeSocketError(s)));
            got += n;
        }
    };
    char header[kFrameHeaderBytes];
    readExact(header, kFrameHeaderBytes);
    quint32 length = 0;
    try {
        length = frameLength(header, kMaxAnswerFrameBytes);
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
    // Room for the payload is made only once its length has passed the limit.
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    readExact(payload.data(), length);
    return payload;
}

void SocketConnection::failMalformed(const ProtocolError &error)
{
    failLink(QStringLiteral("服务器 %1 的应答格式不正确：%2").arg(describeAddress(), error.message()));
}

QByteArray SocketConnection::roundTrip(const QByteArray &payload)
{
    // Must come first: it may replace m_link, which the two calls below use without a null test.
    ensureOpen();
    send(payload);
    return receiveFrame();
}

QCborMap SocketConnection::request(const QByteArray &payload)
{
    const QByteArray answer = roundTrip(payload);
    try {
        // Only a ProtocolError costs the link here; the server's refusal passes through and leaves
        // it open.
        return readAnswer(answer);
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
}

void SocketConnection::getRecords(const QString &provider, const QString &commandText,
                                  const ParamList &params, FetchSink &sink)
{
    ensureOpen();
    send(requests::getRecords(provider, commandText, params));
    receiveFetch(sink);
}

void SocketConnection::getPacket(const QString &provider, const QString &commandText, const ParamList &params,
                                 const PacketSpec &packet, FetchSink &sink)
{
    ensureOpen();
    send(requests::getPacket(provider, commandText, params, packet));
    receiveFetch(sink);
}

void SocketConnection::receiveFetch(FetchSink &sink)
{
    // One reader serves all frames of the answer, and read() tells whether another follows. Rows
    // already given to the sink are not taken back when a later frame fails.
    FetchAnswerReader answer(sink);
    bool more = true;
    while (more) {
        const QByteArray payload = receiveFrame();
        try {
            more = answer.read(payload);
        } catch (const ProtocolError &error) {
            failMalformed(error);
        }
    }
}

qint64 SocketConnection::execute(const QString &provider, const QString &commandText, const ParamList &params)
{
    const QCborValue rows = request(requests::execute(provider, commandText, params)).value(QLatin1StringView("rowsAffected"));
    // A missing key gives an undefined value, which fails this test too.
    if (!rows.isInteger())
        failMalformed(ProtocolError(QStringLiteral("rowsAffected 不是整数")));
    return rows.toInteger();
}

ApplyResult SocketConnection::applyUpdates(const QString &provider, const Delta &delta, int maxErrors)
{
    const QCborMap answer = request(requests::applyUpdates(provider, delta, maxErrors));
    try {
        return applyResultFromCbor(answer.toCborValue());
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
}

AuditAnswer SocketConnection::audit(const QString &action, const Delta &delta)
{
    // Goes through roundTrip() because request() would throw on a refusal, which is returned as a
    // result here.
    const QByteArray payload = roundTrip(requests::audit(action, delta));
    QCborMap answer;
    try {
        answer = readAnswerMap(payload);
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
    AuditAnswer result;
    // toBool() gives false for a missing or non-boolean "ok", so such an answer counts as a
    // refusal.
    if (!answer.value(QLatin1StringView("ok")).toBool()) {
        const QCborValue error = answer.value(QLatin1StringView("error"));
        result.refusal = error.isString() && !error.toString().isEmpty() ? error.toString()
                                                                          : QStringLiteral("服务器拒绝了请求");
        result.conflict = answer.value(QLatin1StringView("conflict")).toBool(false);
        return result;
    }
    const QCborValue ischeck = answer.value(QLatin1StringView("ischeck"));
    const QCborValue shrname = answer.value(QLatin1StringView("shrname"));
    if (!ischeck.isBool())
        failMalformed(ProtocolError(QStringLiteral("ischeck 不是布尔值")));
    if (!shrname.isString() && !shrname.isNull() && !shrname.isUndefined())
        failMalformed(ProtocolError(QStringLiteral("shrname 不是文本")));
    result.done = true;
    result.ischeck = ischeck.toBool();
    if (shrname.isString())
        result.shrname = shrname.toString();
    return result;
}

QStringList SocketConnection::providerNames()
{
    const QCborValue list = request(requests::providerNames()).value(QLatin1StringView("names"));
    QStringList names;
    // toArray() gives an empty array for any other type, so the loop is skipped and the test after
    // it raises the error.
    for (const QCborValue &v : list.toArray()) {
        if (!v.isString())
            failMalformed(ProtocolError(QStringLiteral("提供者名称不是文本")));
        names.append(v.toString());
    }
    if (!list.isArray())
        failMalformed(ProtocolError(QStringLiteral("names 不是数组")));
    return names;
}

ParamList SocketConnection::getParams(const QString &provider)
{
    const QCborMap answer = request(requests::getParams(provider));
    try {
        return paramsFromCbor(answer.value(QLatin1StringView("params")));
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
}

QVariant SocketConnection::call(const QString &method, QVariantList &args)
{
    const QCborMap answer = request(requests::call(method, args));
    // A refused Login has already thrown in request(). From here on, ensureOpen() treats a link
    // found gone as a lost session.
    if (method.compare(QLatin1StringView("Login"), Qt::CaseInsensitive) == 0)
        m_loggedIn = true;
    try {
        const QCborArray returned = answer.value(QLatin1StringView("args")).toArray();
        // Stops at the shorter list: 3 values returned for 2 args fill 2, and 1 returned leaves
        // the second as it was. If a cell fails to decode, the earlier ones are already replaced.
        for (qsizetype i = 0; i < returned.size() && i < args.size(); ++i)
            args[i] = cellFromCbor(returned.at(i));
        return cellFromCbor(answer.value(QLatin1StringView("result")));
    } catch (const ProtocolError &error) {
        failMalformed(error);
    }
}

QVariant SocketConnection::call(const QString &method, const QVariantList &args)
{
    // The non-const copy selects the other overload; passing args itself would call this one
    // without end. Values returned in the copy are dropped.
    QVariantList copy = args;
    return call(method, copy);
}
