/*
 * Sets up a database file, then runs a Listener on a second thread and steers it from the calling
 * thread. Work on the server goes through m_context, an object living on that thread, by blocking
 * calls that return once the work is done. Those calls also order access to m_running and m_port,
 * which both threads touch. They need the thread's event loop running and must come from another
 * thread, or they would wait for themselves.
 */
#include "ServerThread.h"

#include "Database.h"
#include "Error.h"
#include "Listener.h"
#include "Operators.h"
#include "SocketConnection.h"

// Members are destroyed in reverse order, so the listener goes before the registry it holds a
// pointer to.
struct ServerThread::Running {
    ConnectionRegistry registry;
    std::unique_ptr<Listener> listener;
};

ServerThread::ServerThread(const std::function<void(Database &)> &seed,
                           const std::function<void(ServerOptions &)> &adjust)
{
    if (!m_dir.isValid())
        throw AppError(QStringLiteral("no temporary folder"));
    {
        // The inner block closes this database handle before the server opens the same file.
        auto db = Database::open(databasePath());
        operators::addOrReset(*db, kOperator, kPassword);
        if (seed)
            seed(*db);
    }
    ServerOptions options;
    options.databasePath = databasePath();
    options.port = 0;
    options.listenAddress = QHostAddress::LocalHost;
    options.loginFailureDelayMs = 10;
    options.headless = true;
    if (adjust)
        adjust(options);
    // Kept for restart(), which changes only the port: 0 here lets the system choose one, and a
    // restart must return to the one chosen.
    m_options = std::make_unique<ServerOptions>(options);

    m_thread.setObjectName(QStringLiteral("test server"));
    m_thread.start();
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    start(options);
}

void ServerThread::restart()
{
    stop();
    ServerOptions options = *m_options;
    options.port = m_port;
    start(options);
}

void ServerThread::start(const ServerOptions &options)
{
    QString failure;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            try {
                m_running = new Running;
                m_running->listener = std::make_unique<Listener>(options, &m_running->registry);
                m_running->listener->listen();
                m_port = m_running->listener->port();
            } catch (const AppError &e) {
                // An exception must not leave a call run by the event loop, so its message is
                // carried over and thrown again on the calling thread.
                failure = e.message();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        throw AppError(failure);
}

void ServerThread::stop()
{
    if (!m_running)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [this] {
            delete m_running; // the listener closes every connection and waits for it
            m_running = nullptr;
        },
        Qt::BlockingQueuedConnection);
}

ServerThread::~ServerThread()
{
    stop();
    // The context is deleted on its own thread, and before quit(), since no loop would run the
    // call afterwards.
    QMetaObject::invokeMethod(m_context, [this] { delete m_context; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

std::unique_ptr<Database> ServerThread::openDatabase() const
{
    return Database::open(databasePath());
}

void ServerThread::connectAndLogin(SocketConnection &connection) const
{
    connection.setAddress(address());
    connection.setTimeoutMs(20000);
    connection.open();
    connection.call(QStringLiteral("Login"), QVariantList{kOperator, kPassword});
}

bool ServerThread::canLogIn(const QString &name, const QString &password) const
{
    SocketConnection connection;
    connection.setAddress(address());
    connection.open();
    try {
        connection.call(QStringLiteral("Login"), QVariantList{name, password});
        return true;
    } catch (const AppError &e) {
        // Only the server's wrong-password message means "no"; other errors, such as a lost
        // connection, go on to the caller.
        if (e.message() != QStringLiteral("口令不正确"))
            throw;
        return false;
    }
}

QList<ClientEntry> ServerThread::entries()
{
    QList<ClientEntry> list;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            if (m_running)
                list = m_running->registry.entries();
        },
        Qt::BlockingQueuedConnection);
    return list;
}
