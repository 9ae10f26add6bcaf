#pragma once
// A real Brontide (ServerApp) for the shell's window tests: a seeded SQLite file in a
// temporary folder, listening on 127.0.0.1 at a free port, on a thread of its own.
// The client blocks its thread while it waits for an answer, and the server's list of
// connected clients is changed on the server's own thread; on one thread the two
// would wait for each other.
#include "ConnectionRegistry.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <utility>

class ServerApp;

class ShellServer {
public:
    // name -> password of the operators in every test database.
    static const QList<std::pair<QString, QString>> &operators();

    ShellServer();
    ~ShellServer();

    quint16 port() const { return m_port; }
    // "127.0.0.1:port", as an operator types it into the login dialog.
    QString address() const;
    // The server's list of connected clients, read on the server's thread.
    QList<ClientEntry> entries();
    // Whether a fresh connection can log in with that name and password.
    bool canLogIn(const QString &name, const QString &password);

private:
    QTemporaryDir m_dir;
    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread; runs work there
    ServerApp *m_app = nullptr;
    quint16 m_port = 0;
};
