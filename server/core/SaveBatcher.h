#pragma once
// Saves (applyUpdates) of every connection of a listener, written by connections of
// its own and committed together: while one batch is written, the saves that arrive
// queue up and go into the next transaction, one savepoint each. This spares every
// save but the first of a batch its own commit, sync and (where only one connection
// may write at a time) handover of the write lock, and keeps warm page caches. Two
// writers, each on a thread and connection of its own: one writes the next batch
// while the other waits for its commit to reach the disk.
//
// A save that finds no other save handed in and not yet answered goes alone: the
// calling thread writes it on an idle writer's connection in a transaction of its
// own, without a savepoint, and commits it, so that one operator saving pays for no
// handover between threads. Saves that arrive meanwhile queue and are batched.
//
// Each save stands alone: one that fails or is not to be committed is taken back to
// its savepoint and the others go on. A save is answered only once its batch is on
// disk; when the database ends the whole transaction (a statement interrupted, the
// disk full) or the commit fails, every save of the batch gets an error and nothing of
// the batch is stored. Thread-safe.
#include "ApplyEngine.h"
#include "Database.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SaveBatcher {
public:
    // The connection is opened on the first save, with these limits.
    SaveBatcher(QString location, DatabaseLimits limits);
    // Writes what is queued, then ends its thread.
    ~SaveBatcher();
    SaveBatcher(const SaveBatcher &) = delete;
    SaveBatcher &operator=(const SaveBatcher &) = delete;

    // What ApplyEngine::apply answers or throws, once the save is on disk. Blocks the
    // calling thread until then; must not be called from the batcher's own thread.
    ApplyResult apply(const ApplyTarget &target, const Delta &delta, int maxErrors);

    // The server stops: the statement being written stops soon, and the saves of that
    // batch, those queued and those handed in from now on get an error; nothing of an
    // unfinished batch is stored. Any thread.
    void stop();

    // Saves queued and not yet taken into a batch.
    std::size_t waiting();
    // Saves handed in and not yet answered: those waiting and those being written.
    std::size_t pending();
    // Saves written alone so far (tests and diagnostics).
    std::size_t writtenAlone();

    // Most saves one transaction takes; the rest wait for the next.
    static constexpr int kMaxBatch = 256;
    static constexpr int kWriters = 2;

private:
    struct Job {
        const ApplyTarget *target;
        const Delta *delta;
        int maxErrors;
        // The table and the first value the save writes (its key, as tables here come
        // key first): a batch is written in this order.
        QString lockOrder;
        std::optional<ApplyResult> result;
        std::exception_ptr failure;
        bool done = false;
        std::condition_variable answered;
    };
    // One connection and the statements it keeps; used by one thread at a time: its
    // writer's thread, or a save written alone, whichever set busy (under m_mutex;
    // db is set and reset under m_mutex too, so that stop() can reach it).
    struct Writer {
        std::unique_ptr<Database> db;
        std::unique_ptr<ApplyEngine> engine;
        bool busy = false;
    };
    void run(Writer &writer);
    // A save written alone on the calling thread, on a writer taken for it.
    ApplyResult applyAlone(Writer &writer, const ApplyTarget &target, const Delta &delta, int maxErrors);
    // Opens the writer's connection when needed. Throws DatabaseError.
    void open(Writer &writer);
    // Opens the writer's connection when needed and begins its transaction, which
    // takes the write lock; what went wrong otherwise.
    std::exception_ptr startTransaction(Writer &writer);
    // Writes and commits the batch in the transaction begun.
    void writeBatch(Writer &writer, const std::deque<Job *> &batch);
    static void endTransaction(Writer &writer);
    bool stopping();
    // The failure for the saves of the batch that have none yet, or for every one.
    static void failAll(const std::deque<Job *> &batch, const std::exception_ptr &failure, bool everyOne = false);

    const QString m_location;
    const DatabaseLimits m_limits;
    Writer m_writers[kWriters];

    std::mutex m_mutex;
    std::condition_variable m_queued; // a save arrived, a writer came free, or the batcher stops
    std::deque<Job *> m_queue;
    std::size_t m_pending = 0;
    std::size_t m_writtenAlone = 0;
    bool m_quit = false;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
