#include "Session.h"
#include "Error.h"
#include "ListenerShared.h"
#include "LogCategories.h"
#include "PeerAddress.h"
#include "RequestHandler.h"

#include "ServerTls.h"

#include <QCborMap>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <sys/socket.h>
#include <unistd.h>

namespace {
// Read at most this much before handling the frames it completes, so a client that
// sends without reading its answers is held back by TCP instead of our memory.
constexpr qint64 kReadChunk = 1 << 20;
// Answers above this many unsent bytes wait for the client to read.
constexpr qint64 kWriteHighWater = 4 << 20;
// A client that takes nothing for this long while an answer waits is given up.
constexpr int kStallLimitMs = 120 * 1000;
// After an error answer, how long the client may take to close its side.
constexpr int kDrainMs = 2000;

// The client went away (or the server is stopping) in the middle of an answer. Not an
// AppError, so no request handler turns it into an answer.
struct ConnectionLost {};
} // namespace

Session::Session(qintptr descriptor, const ServerOptions &options, ConnectionRegistry *registry,
                 std::shared_ptr<ListenerShared> shared)
    : m_descriptor(descriptor), m_options(options), m_registry(registry), m_shared(std::move(shared)),
      m_reader(options.maxFrameBytes)
{
}

Session::~Session() = default;

void Session::start()
{
    m_peer = displayPeerOf(m_descriptor);
    if (!m_shared->tls) {
        serve(new QTcpSocket(this));
        return;
    }
    // Nothing is taken over until the first byte shows what the client speaks.
    m_firstBytes = new QSocketNotifier(m_descriptor, QSocketNotifier::Read, this);
    connect(m_firstBytes, &QSocketNotifier::activated, this, &Session::firstBytesArrived);
    QTimer::singleShot(m_options.handshakeTimeoutMs, this, [this] {
        if (m_socket || m_finished)
            return;
        dropFirstBytesWatch();
        refuseConnection(m_descriptor, QStringLiteral("连接后未及时握手，连接已关闭"));
        endBecause(EndReason::Timeout);
        finish();
    });
}

void Session::dropFirstBytesWatch()
{
    if (!m_firstBytes)
        return;
    m_firstBytes->setEnabled(false);
    m_firstBytes->deleteLater();
    m_firstBytes = nullptr;
}

void Session::firstBytesArrived()
{
    if (m_socket || m_finished)
        return;
    const FirstByte first = peekFirstByte(m_descriptor);
    if (first == FirstByte::NotYet)
        return;
    dropFirstBytesWatch();
    if (first == FirstByte::Closed) {
        ::close(int(m_descriptor));
        finish();
        return;
    }
    if (first == FirstByte::Plain) {
        qCWarning(lcNet, "客户端 %s：未加密的连接被拒绝（服务器只接受 TLS 加密连接）", qUtf8Printable(m_peer));
        refuseConnection(m_descriptor, QStringLiteral("此服务器只接受加密连接（TLS），请在客户端启用加密后重试"));
        endBecause(EndReason::Refused);
        finish();
        return;
    }
    auto *socket = new QSslSocket(this);
    socket->setSslConfiguration(*m_shared->tls);
    connect(socket, &QSslSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        // A client that gives up on our certificate ends the handshake with an alert.
        if (!socket->isEncrypted() && error != QAbstractSocket::RemoteHostClosedError)
            qCWarning(lcNet, "客户端 %s：TLS 握手失败：%s", qUtf8Printable(m_peer), qUtf8Printable(socket->errorString()));
    });
    serve(socket);
}

void Session::serve(QTcpSocket *socket)
{
    m_socket = socket;
    if (!m_socket->setSocketDescriptor(m_descriptor)) {
        qCWarning(lcNet, "无法接管客户端连接：%s", qUtf8Printable(m_socket->errorString()));
        ::close(int(m_descriptor));
        finish();
        return;
    }
    m_socket->setReadBufferSize(kReadChunk);
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_since.start();
    qCInfo(lcNet, "接受连接 %s", qUtf8Printable(m_peer));
    m_handler = std::make_unique<RequestHandler>(m_options, m_registry, &m_shared->throttle,
                                                 displayAddress(m_socket->peerAddress()), &m_shared->saves);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, &Session::idleTimeout);
    applyStageLimits();
    connect(m_socket, &QTcpSocket::readyRead, this, &Session::readAvailable);
    connect(m_socket, &QTcpSocket::disconnected, this, &Session::onDisconnected);
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket)) {
        // Frames start once the handshake is done; readyRead carries decrypted bytes.
        tls->startServerEncryption();
        return;
    }
    readAvailable();
}

void Session::readAvailable()
{
    if (m_busy || m_finished)
        return; // the running request's loop picks the new bytes up
    if (m_closing) {
        m_socket->readAll(); // draining after an error answer
        return;
    }
    m_busy = true;
    try {
        processAvailable();
    } catch (const ProtocolError &error) {
        m_busy = false;
        answerAndClose(error.message(), EndReason::Refused);
        return;
    } catch (const ConnectionLost &) {
        m_busy = false;
        endBecause(m_shared->stopping.load() ? EndReason::ServerStop : EndReason::ClientClosed);
        m_socket->abort();
        finish();
        return;
    } catch (const std::exception &error) {
        // Nothing a client sends may end the process: whatever escaped the request's
        // own handling ends this conversation only.
        m_busy = false;
        qCWarning(lcNet, "客户端 %s：服务器内部错误：%s", qUtf8Printable(m_peer), error.what());
        answerAndClose(QStringLiteral("服务器内部错误，连接将关闭"), EndReason::InternalError);
        return;
    }
    m_busy = false;
    if (m_disconnectPending) {
        onDisconnected();
    } else if (m_shared->stopping.load()) {
        endBecause(EndReason::ServerStop);
        closeGracefully();
    }
}

void Session::processAvailable()
{
    while (!m_closing && !m_shared->stopping.load() && m_socket->bytesAvailable() > 0) {
        // No more than is there: read(n) makes room for n bytes first, and a megabyte
        // taken and given back for every small request costs more than the request.
        m_reader.append(m_socket->read(std::min(kReadChunk, m_socket->bytesAvailable())));
        while (!m_closing) {
            const std::optional<QByteArray> payload = m_reader.next();
            if (!payload)
                break;
            handleFrame(*payload);
        }
    }
}

void Session::handleFrame(const QByteArray &payload)
{
    m_idleTimer->stop();
    std::optional<Request> request;
    try {
        request = decodeRequest(payload);
    } catch (const std::bad_alloc &) {
        // The frame is consumed whole, so the conversation stays in step.
        sendPayload(errorPayload(QStringLiteral("服务器内存不足，请求未完成")));
    }
    if (request) {
        // While it runs, the request's statements stop when the client leaves or the
        // server stops (this thread is busy and would notice neither).
        std::optional<RequestWatch::Running> watched;
        if (Database *db = m_handler->state().db.get())
            watched.emplace(m_shared->watch.running(int(m_socket->socketDescriptor()), *db));
        m_handler->handle(*request, [this](const QByteArray &answer) { sendPayload(answer); });
    }
    applyStageLimits();
}

void Session::applyStageLimits()
{
    const SessionState &state = m_handler->state();
    m_reader.setMaxFrameBytes(state.loggedIn ? m_options.maxFrameBytes
                                             : std::min(m_options.preLoginFrameBytes, m_options.maxFrameBytes));
    const int idleMs = !state.handshakeDone() ? m_options.handshakeTimeoutMs
                       : !state.loggedIn     ? m_options.preLoginIdleMs
                                             : m_options.idleLimitMs;
    if (idleMs > 0)
        m_idleTimer->start(idleMs);
    else
        m_idleTimer->stop();
}

void Session::idleTimeout()
{
    if (m_busy || m_closing || m_finished)
        return;
    if (auto *tls = qobject_cast<QSslSocket *>(m_socket); tls && !tls->isEncrypted()) {
        // No error answer can be sent before the handshake is done.
        qCWarning(lcNet, "客户端 %s：TLS 握手未及时完成，连接已关闭", qUtf8Printable(m_peer));
        endBecause(EndReason::Timeout);
        finish();
        return;
    }
    const SessionState &state = m_handler->state();
    answerAndClose(!state.handshakeDone() ? QStringLiteral("连接后未及时握手，连接已关闭")
                   : !state.loggedIn      ? QStringLiteral("长时间未登录，连接已关闭")
                                          : QStringLiteral("连接空闲时间过长，已关闭"),
                   EndReason::Timeout);
}

void Session::sendPayload(const QByteArray &payload)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_shared->stopping.load())
        throw ConnectionLost{};
    // The client refuses a larger frame and drops the link; the request fails instead.
    if (payload.size() > qsizetype(kMaxAnswerFrameBytes))
        throw AppError(QStringLiteral("答复数据过大（%1 MiB，客户端最多接收 %2 MiB），无法发送；请缩小查询范围")
                           .arg(payload.size() >> 20)
                           .arg(kMaxAnswerFrameBytes >> 20));
    m_socket->write(frameHeader(quint32(payload.size())));
    m_socket->write(payload);
    int stalledMs = 0;
    while (m_socket->bytesToWrite() > kWriteHighWater) {
        if (m_shared->stopping.load())
            throw ConnectionLost{};
        if (m_socket->waitForBytesWritten(1000)) {
            stalledMs = 0;
            continue;
        }
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw ConnectionLost{};
        stalledMs += 1000;
        if (stalledMs >= kStallLimitMs) {
            qCWarning(lcNet, "客户端 %s 长时间不接收数据，连接已断开", qUtf8Printable(m_peer));
            endBecause(EndReason::Timeout);
            throw ConnectionLost{};
        }
    }
}

QString Session::endReasonText(EndReason reason)
{
    switch (reason) {
    case EndReason::None:
        break;
    case EndReason::ClientClosed:
        return QStringLiteral("客户端关闭连接");
    case EndReason::Timeout:
        return QStringLiteral("超时");
    case EndReason::Refused:
        return QStringLiteral("请求被拒绝");
    case EndReason::ServerStop:
        return QStringLiteral("服务器停止");
    case EndReason::InternalError:
        return QStringLiteral("服务器内部错误");
    }
    return QStringLiteral("连接中断");
}

void Session::endBecause(EndReason reason)
{
    if (m_endReason == EndReason::None)
        m_endReason = reason;
}

void Session::answerAndClose(const QString &message, EndReason reason)
{
    endBecause(reason);
    if (reason == EndReason::Refused)
        qCWarning(lcRequest, "拒绝请求：客户端 %s：%s；连接将关闭", qUtf8Printable(m_peer), qUtf8Printable(message));
    else if (reason == EndReason::Timeout)
        qCInfo(lcNet, "客户端 %s：%s", qUtf8Printable(m_peer), qUtf8Printable(message));
    else
        qCWarning(lcNet, "客户端 %s：%s；连接将关闭", qUtf8Printable(m_peer), qUtf8Printable(message));
    try {
        sendPayload(errorPayload(message));
    } catch (const ConnectionLost &) {
        m_socket->abort();
        finish();
        return;
    }
    closeGracefully();
}

void Session::closeConnection()
{
    if (m_finished)
        return;
    endBecause(EndReason::ServerStop);
    if (!m_socket) {
        // Still waiting for an encrypted client's first byte.
        dropFirstBytesWatch();
        ::close(int(m_descriptor));
        finish();
        return;
    }
    if (m_busy) {
        // A request is running on this thread's stack; it ends through the shared stop flag.
        return;
    }
    closeGracefully();
}

void Session::closeGracefully()
{
    if (m_closing)
        return;
    m_closing = true;
    // Send what is queued, then half-close and let the client close its side, so the
    // last answer is not lost to a reset caused by unread request bytes.
    for (int waited = 0; m_socket->bytesToWrite() > 0 && waited < kDrainMs; waited += 100) {
        if (!m_socket->waitForBytesWritten(100) && m_socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        finish();
        return;
    }
    ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
    m_drainTimer = new QTimer(this);
    m_drainTimer->setSingleShot(true);
    connect(m_drainTimer, &QTimer::timeout, this, [this] {
        m_socket->abort();
        finish();
    });
    m_drainTimer->start(kDrainMs);
    m_socket->readAll();
}

void Session::onDisconnected()
{
    if (m_finished)
        return;
    if (m_busy) {
        m_disconnectPending = true;
        return;
    }
    endBecause(m_shared->stopping.load() ? EndReason::ServerStop : EndReason::ClientClosed);
    if (!m_closing) {
        // Requests that arrived just before the close still run (their answers go nowhere).
        m_busy = true;
        try {
            processAvailable();
        } catch (const std::exception &) {
        } catch (const ConnectionLost &) {
        }
        m_busy = false;
        if (m_reader.pending() > 0)
            qCWarning(lcNet, "客户端 %s：连接在数据帧中途关闭，未完成的请求已丢弃", qUtf8Printable(m_peer));
    }
    finish();
}

void Session::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_drainTimer)
        m_drainTimer->stop();
    if (m_idleTimer)
        m_idleTimer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    if (m_since.isValid()) {
        const QString operatorName = m_handler && m_handler->state().loggedIn
            ? QStringLiteral("“%1”").arg(logSafe(m_handler->state().operatorName))
            : QStringLiteral("（未登录）");
        qCInfo(lcNet, "连接结束 %s，操作员%s，历时 %.3f 秒，原因：%s", qUtf8Printable(m_peer), qUtf8Printable(operatorName),
               double(m_since.elapsed()) / 1000.0, qUtf8Printable(endReasonText(m_endReason)));
    }
    // The server object and the database connection close on this thread.
    m_handler.reset();
    emit finished();
}
