/*
 * Runs a ServerApp on a second thread over a database seeded in a temporary folder. The
 * constructor adds the operators, moves m_context to that thread and starts the server there;
 * entries() and the destructor reach it with the same blocking queued calls, so none of them may
 * be called from the server's own thread, where they would deadlock. canLogIn() goes in from
 * outside, over a socket.
 */
#include "ShellServer.h"

#include "Database.h"
#include "Error.h"
#include "Operators.h"
#include "ServerApp.h"
#include "SocketConnection.h"

#include <QHostAddress>

const QList<std::pair<QString, QString>> &ShellServer::operators()
{
    static const QList<std::pair<QString, QString>> list{{QStringLiteral("张三"), QStringLiteral("zs-口令1")},
                                                         {QStringLiteral("李四"), QStringLiteral("ls pass")}};
    return list;
}

ShellServer::ShellServer()
{
    ServerOptions options;
    options.databasePath = m_dir.filePath(QStringLiteral("sale.db"));
    options.port = 0;
    options.listenAddress = QHostAddress::LocalHost;
    options.loginFailureDelayMs = 20;
    {
        // The block closes this database handle before the server thread starts.
        auto db = Database::open(options.databasePath);
        for (const auto &[name, password] : operators())
            operators::addOrReset(*db, name, password);
    }
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    QString failure;
    QMetaObject::invokeMethod(
        m_context,
        [&] {
            try {
                m_app = new ServerApp(options);
                m_app->start();
                m_port = m_app->port();
            } catch (const AppError &e) {
                // The exception must not escape into the server thread's event loop, so its text
                // is carried back to the waiting constructor.
                failure = e.message();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!failure.isEmpty())
        qFatal("test server did not start: %s", qPrintable(failure));
}

ShellServer::~ShellServer()
{
    // Delete the app on its own thread while the event loop still runs; after quit() this blocking
    // call would never return.
    QMetaObject::invokeMethod(m_context, [this] { delete m_app; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context; // its thread has ended; any thread may delete it now
}

QString ShellServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QList<ClientEntry> ShellServer::entries()
{
    QList<ClientEntry> list;
    QMetaObject::invokeMethod(m_context, [&] { list = m_app->registry()->entries(); },
                              Qt::BlockingQueuedConnection);
    return list;
}

bool ShellServer::canLogIn(const QString &name, const QString &password)
{
    SocketConnection connection;
    connection.setAddress(address());
    connection.open();
    try {
        connection.call(QStringLiteral("Login"), QVariantList{name, password});
        return true;
    } catch (const AppError &e) {
        // Only this message means a refused password; other errors go on to the caller, as do
        // those from open(), which stands outside the try.
        if (e.message() != QStringLiteral("口令不正确"))
            throw;
        return false;
    }
}
