#pragma once
// The running server: the connection list, the listener and, when started on demand,
// the rule that ends the program after its last connection. Shared by the headless
// program and the console window. Lives on the main thread.
#include "ConnectionRegistry.h"
#include "ServerOptions.h"

#include <QObject>
#include <QTimer>
#include <memory>

class Listener;
class ServingLock;

class ServerApp : public QObject {
    Q_OBJECT
public:
    explicit ServerApp(const ServerOptions &options, QObject *parent = nullptr);
    ~ServerApp() override;

    // Checks the database once (prepareDatabase: refusal, creation, migration), takes
    // it for this server alone (a SQLite file served by another server is refused), then listens
    // on the configured address, or on the socket handed over by systemd when started
    // on demand. Throws AppError with the reason when either fails.
    void start();

    ConnectionRegistry *registry() { return &m_registry; }
    const ServerOptions &options() const { return m_options; }
    int connectionCount() const;
    quint16 port() const;

public slots:
    // Stops accepting and closes every client connection cleanly; returns when all
    // have ended (the event loop keeps running meanwhile) or after a few seconds.
    // True when none is left.
    bool closeAllConnections();

signals:
    void connectionCountChanged(int count);
    // Started on demand: the last connection closed, or none came; the program ends.
    void onDemandFinished();

private:
    void printRegistryChanges();
    void watchOnDemandEnd();

    ServerOptions m_options;
    std::unique_ptr<ServingLock> m_servingLock;
    ConnectionRegistry m_registry;
    std::unique_ptr<Listener> m_listener;
    QTimer m_idleTimer;
    bool m_hadConnection = false;
};
