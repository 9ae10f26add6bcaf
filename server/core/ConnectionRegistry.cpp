/*
 * Keeps one list of client entries and changes it only on the thread the object belongs to,
 * announcing each change by signal.
 */
#include "ConnectionRegistry.h"

#include <QThread>

ConnectionRegistry::ConnectionRegistry(QObject *parent) : QObject(parent) {}

void ConnectionRegistry::addUser(const ClientEntry &entry)
{
    // A blocking queued call to one's own thread would deadlock, hence the direct call. Elsewhere
    // the caller waits, so the captured reference stays valid.
    if (QThread::currentThread() == thread())
        addOnOwnerThread(entry);
    else
        QMetaObject::invokeMethod(this, [this, &entry] { addOnOwnerThread(entry); }, Qt::BlockingQueuedConnection);
}

void ConnectionRegistry::delUser(const ClientEntry &entry)
{
    if (QThread::currentThread() == thread())
        delOnOwnerThread(entry);
    else
        QMetaObject::invokeMethod(this, [this, &entry] { delOnOwnerThread(entry); }, Qt::BlockingQueuedConnection);
}

void ConnectionRegistry::addOnOwnerThread(const ClientEntry &entry)
{
    m_entries.append(entry);
    emit userAdded(entry, int(m_entries.size() - 1));
}

void ConnectionRegistry::delOnOwnerThread(const ClientEntry &entry)
{
    // Rows may repeat; only the first exact (case-sensitive) match goes.
    const qsizetype row = m_entries.indexOf(entry);
    if (row < 0)
        return;
    m_entries.removeAt(row);
    // The row is the index before removal.
    emit userRemoved(entry, int(row));
}
