#pragma once
// The list of connected clients that the console shows. Lives on the user-interface
// (main) thread; addUser/delUser may be called from any connection thread and return
// only when their change is done, one change at a time, in arrival order.
#include <QList>
#include <QObject>
#include <QString>

struct ClientEntry {
    QString host;
    QString ip;
    QString useralias;
    QString conntime;
    bool operator==(const ClientEntry &) const = default;
};

class ConnectionRegistry : public QObject {
    Q_OBJECT
public:
    explicit ConnectionRegistry(QObject *parent = nullptr);

    // Appends a row. Thread-safe; blocks until done.
    void addUser(const ClientEntry &entry);
    // Removes the first row equal in all four texts (case-sensitive); no match is
    // not an error. Thread-safe; blocks until done.
    void delUser(const ClientEntry &entry);

    // Main thread only.
    QList<ClientEntry> entries() const { return m_entries; }

signals:
    // Emitted on the main thread after the change.
    void userAdded(const ClientEntry &entry, int row);
    void userRemoved(const ClientEntry &entry, int row);

private:
    Q_INVOKABLE void addOnOwnerThread(const ClientEntry &entry);
    Q_INVOKABLE void delOnOwnerThread(const ClientEntry &entry);
    QList<ClientEntry> m_entries;
};
