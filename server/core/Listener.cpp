#include "Listener.h"
#include "Answers.h"
#include "ConnectionRefuser.h"
#include "Error.h"
#include "Frame.h"
#include "ListenerShared.h"
#include "PeerAddress.h"
#include "LogCategories.h"
#include "ServerTls.h"
#include "Session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace {
// QTcpServer hands over raw descriptors, so no socket object is ever created on the
// main thread; the session builds its own on its thread.
class DescriptorServer : public QTcpServer {
public:
    explicit DescriptorServer(std::function<void(qintptr)> onIncoming) : m_onIncoming(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};
// Descriptors one connection holds: its socket, its thread's event notifier, and the
// database file with its journal and shared-memory files.
constexpr int kDescriptorsPerConnection = 6;
// Kept free for the listening socket, logs, the console and the database's own use.
constexpr rlim_t kReservedDescriptors = 64;
// How long an encrypted server's refusal may take at most: the client's first byte, a
// handshake and its closing after the answer are well within it on any working link.
constexpr int kRefusalDeadlineMs = 3000;

// Raises the soft descriptor limit to the hard one (a plain start leaves it at 1024)
// and returns how many connections fit under it.
int connectionsTheDescriptorsAllow()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 200;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return 100000;
    if (limit.rlim_cur <= kReservedDescriptors + kDescriptorsPerConnection)
        return 1;
    return int(std::min<rlim_t>((limit.rlim_cur - kReservedDescriptors) / kDescriptorsPerConnection, 100000));
}

// The listen failure in words an administrator can act on; the system's own text
// goes to the log beside it.
QString listenFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::AddressInUseError:
        return QStringLiteral("端口已被占用（另一个程序正在监听它，也许是另一台服务器）；请用 --port 选择其他端口，或先停止那个程序");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("没有权限（低于 1024 的端口需要特权：请用 --port 选择 1024 以上的端口，或由 systemd 的 brontide.socket 监听）");
    case QAbstractSocket::SocketAddressNotAvailableError:
        return QStringLiteral("本机没有这个地址；请用 --listen 给出本机的一个地址、any 或 localhost");
    default:
        return QStringLiteral("系统拒绝了监听（原因见日志）");
    }
}
} // namespace

Listener::Listener(const ServerOptions &options, ConnectionRegistry *registry, QObject *parent)
    : QObject(parent), m_options(options), m_registry(registry),
      m_server(std::make_unique<DescriptorServer>([this](qintptr descriptor) { accept(descriptor); })),
      m_shared(std::make_shared<ListenerShared>(options))
{
    const int allowed = connectionsTheDescriptorsAllow();
    m_cap = m_options.maxConnections > 0 ? std::min(m_options.maxConnections, allowed) : allowed;
    m_server->setListenBacklogSize(std::max(m_options.listenBacklog, 1));
}

void Listener::loadTls()
{
    // Read when serving starts, so a console start shows an unreadable file in its box.
    if (m_shared->tls || (m_options.tlsCertificatePath.isEmpty() && m_options.tlsKeyPath.isEmpty()))
        return;
    m_shared->tls = serverTlsConfiguration(m_options.tlsCertificatePath, m_options.tlsKeyPath);
    const int deadlineMs = m_options.handshakeTimeoutMs > 0 ? std::min(m_options.handshakeTimeoutMs, kRefusalDeadlineMs)
                                                            : kRefusalDeadlineMs;
    m_refuser = std::make_unique<ConnectionRefuser>(*m_shared->tls, deadlineMs);
}

Listener::~Listener()
{
    if (!closeAllAndWait(10000)) {
        // Threads still inside a long statement: they stop at their next row.
        for (QThread *thread : std::as_const(m_threads))
            thread->wait();
    }
    for (QThread *thread : std::as_const(m_threads)) {
        thread->wait();
        delete thread;
    }
}

void Listener::listen()
{
    loadTls();
    if (m_server->listen(m_options.listenAddress, m_options.port))
        return;
    const QString message = QStringLiteral("无法在 %1 端口 %2 上监听：%3")
                                .arg(displayAddress(m_options.listenAddress))
                                .arg(m_options.port)
                                .arg(listenFailure(m_server->serverError()));
    qCCritical(lcNet, "%s（系统：%s）", qUtf8Printable(message), qUtf8Printable(m_server->errorString()));
    throw AppError(message);
}

void Listener::adopt(qintptr listeningDescriptor)
{
    loadTls();
    if (m_server->setSocketDescriptor(listeningDescriptor))
        return;
    qCCritical(lcNet, "无法接管 systemd 传入的监听套接字 %d（系统：%s）", int(listeningDescriptor),
               qUtf8Printable(m_server->errorString()));
    throw AppError(QStringLiteral("无法接管 systemd 传入的监听套接字 %1（原因见日志）").arg(listeningDescriptor));
}

quint16 Listener::port() const
{
    return m_server->serverPort();
}

QHostAddress Listener::address() const
{
    return m_server->serverAddress();
}

void Listener::refuse(qintptr descriptor)
{
    qCWarning(lcNet, "连接数已达上限 %d，拒绝连接 %s", m_cap, qUtf8Printable(displayPeerOf(descriptor)));
    const QString message = QStringLiteral("服务器连接数已达上限（%1 个），请稍后再试").arg(m_cap);
    if (!m_refuser)
        refuseConnection(descriptor, message);
    else if (!m_refuser->refuse(descriptor, message))
        qCDebug(lcNet, "同时进行的拒绝已有 %d 个，以未加密的答复拒绝", ConnectionRefuser::kMaxAtOnce);
}

void Listener::accept(qintptr descriptor)
{
    if (connectionCount() >= m_cap) {
        refuse(descriptor);
        return;
    }
    auto *thread = new QThread;
    auto *session = new Session(descriptor, m_options, m_registry, m_shared);
    session->moveToThread(thread);
    connect(thread, &QThread::started, session, &Session::start);
    connect(this, &Listener::closeRequested, session, &Session::closeConnection, Qt::QueuedConnection);
    // The session goes with its thread's last deferred deletions, on its own thread.
    connect(session, &Session::finished, session, &QObject::deleteLater);
    connect(session, &Session::finished, thread, &QThread::quit);
    connect(thread, &QThread::finished, this, [this, thread] { threadEnded(thread); });
    m_threads.append(thread);
    thread->start();
    emit connectionCountChanged(connectionCount());
}

void Listener::threadEnded(QThread *thread)
{
    if (!m_threads.removeOne(thread))
        return;
    thread->wait();
    thread->deleteLater();
    emit connectionCountChanged(connectionCount());
    if (m_threads.isEmpty())
        emit lastConnectionClosed();
}

void Listener::closeAllConnections()
{
    m_server->close();
    m_shared->stopping.store(true);
    m_shared->watch.stopAll();
    m_shared->saves.stop();
    emit closeRequested();
}

bool Listener::closeAllAndWait(int timeoutMs)
{
    closeAllConnections();
    // Sessions may be waiting on the main thread (registry changes), so keep it running.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_threads.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return m_threads.isEmpty();
}
