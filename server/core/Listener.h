#pragma once
// Accepts client connections and gives each one a thread of its own with its own
// Session (and so its own database connection and server object). Lives on the main
// thread. A connection that fails or misbehaves ends alone; the listener goes on.
#include "ServerOptions.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <atomic>
#include <memory>

class ConnectionRefuser;
class ConnectionRegistry;
struct ListenerShared;
class QTcpServer;
class QThread;

class Listener : public QObject {
    Q_OBJECT
public:
    Listener(const ServerOptions &options, ConnectionRegistry *registry, QObject *parent = nullptr);
    // Closes every connection and waits for their threads.
    ~Listener() override;

    // Reads the certificate and key of an encrypted server (once; listen and adopt do
    // it too), so a start can refuse a bad file before it touches anything else.
    // Throws AppError naming the file.
    void loadTls();
    // Listens on the options' address and port. Throws AppError naming the address.
    void listen();
    // Serves an inherited, already listening socket (socket activation). Throws AppError.
    void adopt(qintptr listeningDescriptor);

    quint16 port() const;
    QHostAddress address() const;
    int connectionCount() const { return int(m_threads.size()); }
    // The cap in force: the setting, or what the descriptor limit leaves room for.
    int connectionCap() const { return m_cap; }

    // Stops accepting and asks every connection to close (answers already queued are
    // sent; a running statement stops). Returns at once; connectionCountChanged follows.
    void closeAllConnections();
    // closeAllConnections, then runs the event loop until every connection thread has
    // ended or the time is up. True when none is left.
    bool closeAllAndWait(int timeoutMs);

signals:
    void connectionCountChanged(int count);
    // The count went down to zero.
    void lastConnectionClosed();
    // Relayed to every session (queued onto its thread).
    void closeRequested();

private:
    void accept(qintptr descriptor);
    // Answers a connection over the cap with one error frame and closes it; an
    // encrypted server's refuser answers a TLS client inside TLS.
    void refuse(qintptr descriptor);
    void threadEnded(QThread *thread);

    ServerOptions m_options;
    ConnectionRegistry *m_registry;
    std::unique_ptr<QTcpServer> m_server;
    std::shared_ptr<ListenerShared> m_shared;
    QList<QThread *> m_threads;
    std::unique_ptr<ConnectionRefuser> m_refuser; // encrypted servers only
    int m_cap = 0;
};
