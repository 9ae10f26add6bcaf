#include "RequestWatch.h"
#include "Database.h"

#include <chrono>
#include <vector>

#include <poll.h>

namespace {
// How often the connections of running requests are looked at.
constexpr std::chrono::milliseconds kLookEvery{200};
} // namespace

RequestWatch::RequestWatch() : m_thread([this] { watch(); }) {}

RequestWatch::~RequestWatch()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

RequestWatch::Running::~Running()
{
    if (m_watch)
        m_watch->finished(m_id);
}

RequestWatch::Running RequestWatch::running(int socketDescriptor, Database &db)
{
    std::uint64_t id = 0;
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_running.empty();
        id = m_nextId++;
        Entry entry{socketDescriptor, &db};
        if (m_stopAll) {
            db.interrupt();
            entry.interrupted = true;
        }
        m_running.emplace(id, entry);
    }
    // Only a watch with nothing to look at sleeps until told; otherwise it looks again
    // within kLookEvery anyway, and waking it for every request costs a thread switch.
    if (first)
        m_wake.notify_all();
    return Running(this, id);
}

void RequestWatch::finished(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_running.erase(id);
}

void RequestWatch::stopAll()
{
    std::lock_guard lock(m_mutex);
    m_stopAll = true;
    for (auto &[id, entry] : m_running) {
        if (!entry.interrupted) {
            entry.db->interrupt();
            entry.interrupted = true;
        }
    }
}

void RequestWatch::watch()
{
    std::unique_lock lock(m_mutex);
    std::vector<pollfd> looks;
    std::vector<Entry *> entries;
    while (!m_quit) {
        if (m_running.empty()) {
            m_wake.wait(lock, [this] { return m_quit || !m_running.empty(); });
            continue;
        }
        looks.clear();
        entries.clear();
        for (auto &[id, entry] : m_running) {
            if (entry.interrupted)
                continue;
            looks.push_back({entry.descriptor, POLLRDHUP, 0});
            entries.push_back(&entry);
        }
        // Polling with no wait under the lock: an entry (and its database) cannot go
        // away while it is looked at or interrupted.
        if (!looks.empty() && ::poll(looks.data(), looks.size(), 0) > 0) {
            for (std::size_t i = 0; i < looks.size(); ++i) {
                // The protocol is strictly request and answer: a client that closes
                // its side while its request runs has left and will read no answer.
                if (looks[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
                    entries[i]->db->interrupt();
                    entries[i]->interrupted = true;
                }
            }
        }
        m_wake.wait_for(lock, kLookEvery, [this] { return m_quit; });
    }
}
