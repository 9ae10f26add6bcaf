#include "SaveBatcher.h"
#include "Error.h"

#include <utility>

namespace {
// For the saves handed in, or not yet written, once the server stops.
AppError serverStopping()
{
    return AppError(QStringLiteral("服务器正在停止，本次保存未写入"));
}

// For the saves of a batch that the database ended because of another save in it.
std::exception_ptr batchLost()
{
    return std::make_exception_ptr(AppError(QStringLiteral(
        "与本次保存同批提交的另一次保存出错，数据库撤销了这一批的全部修改；本次保存未写入，请重新保存")));
}
} // namespace

SaveBatcher::SaveBatcher(QString location, DatabaseLimits limits)
    : m_location(std::move(location)), m_limits(limits)
{
    for (Writer &writer : m_writers)
        m_threads.emplace_back([this, &writer] { run(writer); });
}

SaveBatcher::~SaveBatcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_queued.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

ApplyResult SaveBatcher::apply(const ApplyTarget &target, const Delta &delta, int maxErrors)
{
    if (delta.changes.isEmpty())
        return {};
    Job job{&target, &delta, maxErrors};
    {
        std::unique_lock lock(m_mutex);
        if (m_quit || m_stopping)
            throw serverStopping();
        m_queue.push_back(&job);
        ++m_pending;
        m_queued.notify_one();
        job.answered.wait(lock, [&] { return job.done; });
    }
    if (job.failure)
        std::rethrow_exception(job.failure);
    return *job.result;
}

void SaveBatcher::stop()
{
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    for (Writer &writer : m_writers)
        if (writer.db)
            writer.db->interrupt();
}

bool SaveBatcher::stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

std::size_t SaveBatcher::waiting()
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

std::size_t SaveBatcher::pending()
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void SaveBatcher::run(Writer &writer)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_queue.empty())
                break;
        }
        // The batch is taken only once this writer holds the write lock, so that it
        // holds every save that arrived while the other writer was writing.
        std::exception_ptr notStarted = startTransaction(writer);
        std::deque<Job *> batch;
        {
            std::lock_guard lock(m_mutex);
            while (!m_queue.empty() && batch.size() < std::size_t(kMaxBatch)) {
                batch.push_back(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (batch.empty()) {
            // The other writer took them all meanwhile.
            if (!notStarted)
                endTransaction(writer);
            continue;
        }
        if (!notStarted && stopping()) {
            // The server stopped while this writer waited for the lock.
            endTransaction(writer);
            notStarted = std::make_exception_ptr(serverStopping());
        }
        if (notStarted)
            failAll(batch, notStarted);
        else
            writeBatch(writer, batch);
        std::lock_guard lock(m_mutex);
        m_pending -= batch.size();
        for (Job *job : batch) {
            job->done = true;
            job->answered.notify_one();
        }
    }
    // The statements go before their connection, on the thread that used them.
    writer.engine.reset();
    std::lock_guard lock(m_mutex);
    writer.db.reset();
}

void SaveBatcher::endTransaction(Writer &writer)
{
    // Rolls back what may still be open and gives the write lock back in any case.
    try {
        writer.db->rollback();
    } catch (...) {
    }
}

void SaveBatcher::failAll(const std::deque<Job *> &batch, const std::exception_ptr &failure)
{
    for (Job *job : batch) {
        if (!job->failure) {
            job->result.reset();
            job->failure = failure;
        }
    }
}

std::exception_ptr SaveBatcher::startTransaction(Writer &writer)
{
    if (stopping())
        return std::make_exception_ptr(serverStopping());
    try {
        if (!writer.db) {
            std::unique_ptr<Database> db = Database::open(m_location, m_limits);
            // Saves come only from logged-in clients, and write with their rights.
            db->setAccessPolicy(AccessPolicy::Operator);
            writer.engine = std::make_unique<ApplyEngine>(*db);
            std::lock_guard lock(m_mutex);
            writer.db = std::move(db);
            if (m_stopping)
                writer.db->interrupt();
        }
        writer.db->begin();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

void SaveBatcher::writeBatch(Writer &writer, const std::deque<Job *> &batch)
{
    for (Job *job : batch) {
        try {
            job->result = writer.engine->applyWithin(*job->target, *job->delta, job->maxErrors);
        } catch (...) {
            job->failure = std::current_exception();
            if (!writer.db->inTransaction()) {
                // Whatever the earlier saves wrote went with the transaction.
                failAll(batch, stopping() ? std::make_exception_ptr(serverStopping()) : batchLost());
                endTransaction(writer);
                return;
            }
        }
    }
    try {
        writer.db->commit();
    } catch (...) {
        failAll(batch, std::current_exception());
        endTransaction(writer);
    }
}
