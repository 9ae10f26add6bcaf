#pragma once
// One writer at a time per database file, inside this process. Every connection of
// the process to the same file shares one gate, taken before BEGIN IMMEDIATE and given
// back once the transaction has ended, so writers queue in a line (first come, first
// served) instead of polling SQLite's lock through its sleeping busy handler. Readers
// never take it (WAL lets them read beside a writer). Connections of other processes
// do not see the gate; against them the busy timeout still applies.
//
// Thread-safe. A gate lives as long as a connection holds it.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class WriteGate {
public:
    // The gate of the file with this canonical path, shared by every caller in the
    // process that names the same path.
    static std::shared_ptr<WriteGate> forFile(const QString &canonicalPath);

    enum class Outcome {
        Acquired,
        TimedOut,         // still held by another thread when the time ran out
        HeldByThisThread, // waiting would never end: this thread is the holder
    };
    // Waits in line until the gate is this thread's, at most `timeout`. A waiter that
    // gives up leaves the line without disturbing the others.
    Outcome acquire(std::chrono::milliseconds timeout);
    // Hands the gate to the longest waiter, or leaves it free. Only for the holder.
    void release();

    // For tests and diagnostics: whether someone holds it, and how many wait.
    bool isHeld() const;
    int waiting() const;

private:
    struct Waiter {
        std::condition_variable wake;
        std::thread::id thread;
        bool granted = false;
    };

    mutable std::mutex m_mutex;
    bool m_held = false;              // while false, nobody waits: release() hands over directly
    std::thread::id m_holder;
    std::deque<Waiter *> m_line;      // oldest first
};
