#include "ServerApp.h"
#include "DatabaseStartup.h"
#include "Listener.h"
#include "ServerLog.h"
#include "ServingLock.h"
#include "SystemdActivation.h"

#include <cstdio>

namespace {
void printLine(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString entryText(const ClientEntry &entry)
{
    return QStringList{entry.host, entry.ip, entry.useralias, entry.conntime}.join(u' ');
}
} // namespace

ServerApp::ServerApp(const ServerOptions &options, QObject *parent)
    : QObject(parent), m_options(options), m_listener(std::make_unique<Listener>(options, &m_registry))
{
    connect(m_listener.get(), &Listener::connectionCountChanged, this, &ServerApp::connectionCountChanged);
}

// The listener goes first: its connections may still be reporting to the registry.
ServerApp::~ServerApp()
{
    m_listener.reset();
}

void ServerApp::start()
{
    // The certificate and key first: a start refused for them leaves the database alone.
    m_listener->loadTls();
    // Refuses what cannot be this system's database, creates a new one or brings an
    // older one up to date, before any client comes.
    StartupOptions startup;
    startup.quickCheck = m_options.quickCheck;
    prepareDatabase(m_options.databasePath, startup);
    if (!m_servingLock)
        m_servingLock = lockForServing(m_options.databasePath);

    if (m_options.headless)
        printRegistryChanges();

    if (m_options.onDemand) {
        if (const std::optional<int> inherited = takeInheritedListeningSocket())
            m_listener->adopt(*inherited);
        else
            m_listener->listen();
        watchOnDemandEnd();
    } else {
        m_listener->listen();
    }
    qCInfo(lcServer, "服务器启动：监听 %s 端口 %d，数据库 %s%s", qUtf8Printable(m_listener->address().toString()),
           int(m_listener->port()), qUtf8Printable(displayLocation(m_options.databasePath)),
           m_options.onDemand ? "（按需启动）" : "");
    if (m_options.headless)
        printLine(QStringLiteral("Brontide 在 %1 端口 %2 上提供服务，数据库 %3")
                      .arg(m_listener->address().toString())
                      .arg(m_listener->port())
                      .arg(displayLocation(m_options.databasePath)));
    // Under systemd (Type=notify) the service counts as started only now.
    notifyReady(QStringLiteral("在 %1 端口 %2 上提供服务，数据库 %3")
                    .arg(m_listener->address().toString())
                    .arg(m_listener->port())
                    .arg(displayLocation(m_options.databasePath)));
}

int ServerApp::connectionCount() const
{
    return m_listener->connectionCount();
}

quint16 ServerApp::port() const
{
    return m_listener->port();
}

bool ServerApp::closeAllConnections()
{
    notifyStopping();
    return m_listener->closeAllAndWait(5000);
}

void ServerApp::printRegistryChanges()
{
    connect(&m_registry, &ConnectionRegistry::userAdded, this,
            [](const ClientEntry &entry) { printLine(QStringLiteral("连接: ") + entryText(entry)); });
    connect(&m_registry, &ConnectionRegistry::userRemoved, this,
            [](const ClientEntry &entry) { printLine(QStringLiteral("断开: ") + entryText(entry)); });
}

void ServerApp::watchOnDemandEnd()
{
    connect(m_listener.get(), &Listener::connectionCountChanged, this, [this](int count) {
        if (count > 0) {
            m_hadConnection = true;
            m_idleTimer.stop();
        }
    });
    connect(m_listener.get(), &Listener::lastConnectionClosed, this, [this] {
        if (m_hadConnection)
            emit onDemandFinished();
    });
    // Started for a connection that never arrived (or vanished before accept): do not
    // linger forever.
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_listener->connectionCount() == 0)
            emit onDemandFinished();
    });
    m_idleTimer.start(m_options.onDemandIdleTimeoutMs);
}
