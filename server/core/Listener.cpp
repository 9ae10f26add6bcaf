#include "Listener.h"
#include "Error.h"
#include "Session.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QThread>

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
} // namespace

Listener::Listener(const ServerOptions &options, ConnectionRegistry *registry, QObject *parent)
    : QObject(parent), m_options(options), m_registry(registry),
      m_server(std::make_unique<DescriptorServer>([this](qintptr descriptor) { accept(descriptor); })),
      m_stopping(std::make_shared<std::atomic_bool>(false))
{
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
    if (!m_server->listen(m_options.listenAddress, m_options.port))
        throw AppError(QStringLiteral("无法在 %1 端口 %2 上监听：%3")
                           .arg(m_options.listenAddress.toString())
                           .arg(m_options.port)
                           .arg(m_server->errorString()));
}

void Listener::adopt(qintptr listeningDescriptor)
{
    if (!m_server->setSocketDescriptor(listeningDescriptor))
        throw AppError(QStringLiteral("无法接管继承的监听套接字 %1：%2").arg(listeningDescriptor).arg(m_server->errorString()));
}

quint16 Listener::port() const
{
    return m_server->serverPort();
}

QHostAddress Listener::address() const
{
    return m_server->serverAddress();
}

void Listener::accept(qintptr descriptor)
{
    auto *thread = new QThread;
    auto *session = new Session(descriptor, m_options, m_registry, m_stopping);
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
    m_stopping->store(true);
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
