#pragma once
// Ends the event loop cleanly on SIGTERM, SIGINT and SIGHUP (systemd stop, Ctrl+C),
// so connections close and databases are released. One per program.
#include <QObject>

class QSocketNotifier;

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void terminationRequested();

private:
    QSocketNotifier *m_notifier = nullptr;
};
