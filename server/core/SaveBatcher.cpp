#include "SaveBatcher.h"
#include "Error.h"

#include <algorithm>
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
// Batches of two servers on one database that write the same keys (two clients saving
// the same invoice number at once) would each hold a key the other waits for, and one
// would wait for the database to find the deadlock, if each wrote its saves in the
// order they came. Written in the order of table and key, the later batch just waits
// for the earlier one's commit on the first key they share.
QString lockOrderOf(const ApplyTarget &target, const Delta &delta)
{
    const DeltaChange &first = delta.changes.first();
    const QVariantList &values = first.kind == DeltaChange::Kind::Insert ? first.newValues : first.oldValues;
    return values.isEmpty() ? target.table : target.table + QChar(0x1f) + values.first().toString();
}
} // namespace

namespace {
DatabaseLimits writerLimits(DatabaseLimits limits)
{
    // Every save of a batch is a savepoint; its undo pages stay in memory.
    limits.undoInMemory = true;
    return limits;
}
} // namespace

SaveBatcher::SaveBatcher(QString location, DatabaseLimits limits)
    : m_location(std::move(location)), m_limits(writerLimits(limits))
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
    Job job{&target, &delta, maxErrors, lockOrderOf(target, delta)};
    {
        std::unique_lock lock(m_mutex);
        if (m_quit || m_stopping)
            throw serverStopping();
        if (m_pending == 0) {
            // Nobody else is saving: no batch to wait for or to share.
            for (Writer &writer : m_writers) {
                if (!writer.busy) {
                    writer.busy = true;
                    ++m_pending;
                    lock.unlock();
                    return applyAlone(writer, target, delta, maxErrors);
                }
            }
        }
        m_queue.push_back(&job);
        ++m_pending;
        // Both: a writer lent to a save written alone does not take it.
        m_queued.notify_all();
        job.answered.wait(lock, [&] { return job.done; });
    }
    if (job.failure)
        std::rethrow_exception(job.failure);
    return *job.result;
}

ApplyResult SaveBatcher::applyAlone(Writer &writer, const ApplyTarget &target, const Delta &delta, int maxErrors)
{
    // Gives the writer back, also when the save fails, and wakes its thread when saves
    // queued meanwhile.
    struct GiveBack {
        SaveBatcher &batcher;
        Writer &writer;
        ~GiveBack()
        {
            {
                std::lock_guard lock(batcher.m_mutex);
                writer.busy = false;
                --batcher.m_pending;
                ++batcher.m_writtenAlone;
            }
            batcher.m_queued.notify_all();
        }
    } giveBack{*this, writer};
    // A save is not committed once the server stops, even one too short for the
    // interruption to reach.
    const auto unlessStopping = [this] {
        if (stopping())
            throw serverStopping();
    };
    try {
        open(writer);
        writer.db->setChangeAuthor(target.operatorName, target.clientAddress);
        return writer.engine->apply(target, delta, maxErrors, unlessStopping);
    } catch (...) {
        // A save the stopping server interrupted, or that waited for the write lock
        // while it stopped, was not stored.
        unlessStopping();
        throw;
    }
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

std::size_t SaveBatcher::writtenAlone()
{
    std::lock_guard lock(m_mutex);
    return m_writtenAlone;
}

void SaveBatcher::run(Writer &writer)
{
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            // A save written alone may have taken this writer's connection.
            m_queued.wait(lock, [this, &writer] { return !writer.busy && (m_quit || !m_queue.empty()); });
            if (m_queue.empty())
                break;
            writer.busy = true;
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
        std::stable_sort(batch.begin(), batch.end(),
                         [](const Job *a, const Job *b) { return a->lockOrder < b->lockOrder; });
        if (batch.empty()) {
            // The other writer took them all meanwhile.
            if (!notStarted)
                endTransaction(writer);
            std::lock_guard lock(m_mutex);
            writer.busy = false;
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
        writer.busy = false;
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

void SaveBatcher::failAll(const std::deque<Job *> &batch, const std::exception_ptr &failure, bool everyOne)
{
    for (Job *job : batch) {
        if (everyOne || !job->failure) {
            job->result.reset();
            job->failure = failure;
        }
    }
}

void SaveBatcher::open(Writer &writer)
{
    if (writer.db)
        return;
    std::unique_ptr<Database> db = Database::open(m_location, m_limits);
    // Saves come only from logged-in clients, and write with their rights.
    db->setAccessPolicy(AccessPolicy::Operator);
    writer.engine = std::make_unique<ApplyEngine>(*db);
    std::lock_guard lock(m_mutex);
    writer.db = std::move(db);
    if (m_stopping)
        writer.db->interrupt();
}

std::exception_ptr SaveBatcher::startTransaction(Writer &writer)
{
    if (stopping())
        return std::make_exception_ptr(serverStopping());
    try {
        open(writer);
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
            writer.db->setChangeAuthor(job->target->operatorName, job->target->clientAddress);
            job->result = writer.engine->applyWithin(*job->target, *job->delta, job->maxErrors);
        } catch (...) {
            job->failure = std::current_exception();
            if (stopping()) {
                // The failure may be the interruption: none of the batch is stored.
                failAll(batch, std::make_exception_ptr(serverStopping()), true);
                endTransaction(writer);
                return;
            }
            if (!writer.db->inTransaction()) {
                // Whatever the earlier saves wrote went with the transaction.
                failAll(batch, batchLost());
                endTransaction(writer);
                return;
            }
        }
    }
    if (stopping()) {
        // Nothing is committed once the server stops, even saves too short for the
        // interruption to reach.
        failAll(batch, std::make_exception_ptr(serverStopping()), true);
        endTransaction(writer);
        return;
    }
    try {
        writer.db->commit();
    } catch (...) {
        failAll(batch, std::current_exception());
        endTransaction(writer);
    }
}
