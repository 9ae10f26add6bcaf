#pragma once
// A real Brontide server (Listener + ConnectionRegistry) on 127.0.0.1, port 0, serving
// a SQLite file in a temporary folder, run on a thread of its own: the client's
// requests block the calling thread, so the server must not need that thread's loop.
#include "ConnectionRegistry.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

class Database;
struct ServerOptions;
class SocketConnection;

class ServerThread {
public:
    static inline const QString kOperator = QStringLiteral("张三");
    static inline const QString kPassword = QStringLiteral("zs-口令1");

    // `seed` fills the fresh database (schema already created, one operator added)
    // before the server starts.
    // `adjust` changes the server's settings before it starts.
    explicit ServerThread(const std::function<void(Database &)> &seed = {},
                          const std::function<void(ServerOptions &)> &adjust = {});
    ~ServerThread();

    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("sale.db")); }
    std::unique_ptr<Database> openDatabase() const;
    // Stops listening and closes every connection (the server "goes away").
    void stop();
    // Starts serving again, on the same port and database (a server restarted).
    void restart();

    // Points the connection at this server, connects and logs in as kOperator.
    void connectAndLogin(SocketConnection &connection) const;
    // Whether a fresh connection can log in with that name and password.
    bool canLogIn(const QString &name, const QString &password) const;
    // The server's list of connected clients, read on the server's thread (empty once
    // stopped).
    QList<ClientEntry> entries();

private:
    void start(const ServerOptions &options);

    QTemporaryDir m_dir;
    std::unique_ptr<ServerOptions> m_options;
    QThread m_thread;
    QObject *m_context = nullptr;
    struct Running;
    Running *m_running = nullptr;
    quint16 m_port = 0;
};
