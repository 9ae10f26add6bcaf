/*
 * Passes write access to a file from thread to thread in order of arrival. acquire takes a free
 * gate or queues a Waiter that lives on its own stack; release makes the oldest waiter the holder
 * under m_mutex, so a newcomer never finds the gate free while others queue.
 */
#include "WriteGate.h"

#include <QHash>
#include <algorithm>

std::shared_ptr<WriteGate> WriteGate::forFile(const QString &canonicalPath)
{
    // Never destroyed: connections may still be closing while statics are torn down.
    static auto *mutex = new std::mutex;
    using Gates = QHash<QString, std::weak_ptr<WriteGate>>;
    static auto *gates = new Gates;
    std::lock_guard lock(*mutex);
    // Null both for an unknown path and for a gate whose last owner has gone.
    std::shared_ptr<WriteGate> gate = gates->value(canonicalPath).lock();
    if (gate)
        return gate;
    // Drops the entries of dead gates, so the table does not grow with every path once used.
    gates->removeIf([](Gates::iterator it) { return it.value().expired(); });
    gate = std::make_shared<WriteGate>();
    gates->insert(canonicalPath, gate);
    return gate;
}

WriteGate::Outcome WriteGate::acquire(std::chrono::milliseconds timeout)
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(m_mutex);
    if (!m_held) {
        m_held = true;
        m_holder = self;
        return Outcome::Acquired;
    }
    if (m_holder == self)
        return Outcome::HeldByThisThread;
    Waiter me;
    me.thread = self;
    m_line.push_back(&me);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!me.granted) {
        // A grant may land just as the time runs out. The flag decides then: leaving would strand
        // the gate with a holder that had given up.
        if (me.wake.wait_until(lock, deadline) == std::cv_status::timeout && !me.granted) {
            m_line.erase(std::find(m_line.begin(), m_line.end(), &me));
            return Outcome::TimedOut;
        }
    }
    // release() made us the holder while handing over.
    return Outcome::Acquired;
}

void WriteGate::release()
{
    std::lock_guard lock(m_mutex);
    if (m_line.empty()) {
        m_held = false;
        m_holder = {};
        return;
    }
    Waiter *next = m_line.front();
    m_line.pop_front();
    m_holder = next->thread;
    next->granted = true;
    // Notified under the lock, because the Waiter disappears as soon as its thread gets on.
    next->wake.notify_one();
}

bool WriteGate::isHeld() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

int WriteGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_line.size());
}
