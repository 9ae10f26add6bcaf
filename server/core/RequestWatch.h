#pragma once
// Stops the database work of a request whose client has gone, and of every request
// once the server stops. A session's thread is busy inside the request it runs, so a
// thread of this watch looks at the connections of running requests a few times a
// second instead. Thread-safe.
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class Database;

class RequestWatch {
public:
    RequestWatch();
    ~RequestWatch();
    RequestWatch(const RequestWatch &) = delete;
    RequestWatch &operator=(const RequestWatch &) = delete;

    // One running request, watched while this lives. Move-only.
    class Running {
    public:
        Running() = default;
        Running(Running &&other) noexcept : m_watch(other.m_watch), m_id(other.m_id) { other.m_watch = nullptr; }
        Running &operator=(Running &&) = delete;
        ~Running();

    private:
        friend class RequestWatch;
        Running(RequestWatch *watch, std::uint64_t id) : m_watch(watch), m_id(id) {}
        RequestWatch *m_watch = nullptr;
        std::uint64_t m_id = 0;
    };

    // Watches a request running on `db` for the client on `socketDescriptor`: when the
    // client closes its side, db.interrupt() stops the request's statements. The
    // database must outlive the returned object.
    [[nodiscard]] Running running(int socketDescriptor, Database &db);

    // The server stops: every running request's statements are stopped, and so are
    // those of requests that start from now on.
    void stopAll();

private:
    struct Entry {
        int descriptor;
        Database *db;
        bool interrupted = false;
    };
    void finished(std::uint64_t id);
    void watch();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::uint64_t, Entry> m_running;
    std::uint64_t m_nextId = 1;
    bool m_stopAll = false;
    bool m_quit = false;
    std::thread m_thread;
};
