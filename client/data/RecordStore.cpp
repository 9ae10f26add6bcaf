/*
 * Counts the rows not deleted, works out a header's pending state from its lines, renumbers
 * pending changes and adds up the heap bytes held. Status says whether a record itself is changed,
 * while a nonzero logSeq gives its place among the changes; renumbering and byte counting both go
 * through the headers and their lines.
 */
#include "RecordStore.h"

#include <algorithm>

int RecordSet::liveCount() const
{
    int n = 0;
    for (const auto &r : records)
        n += r->status != RecordStatus::Deleted;
    return n;
}

void RecordSet::refreshOwner(Record &owner)
{
    bool pending = false;
    if (owner.lines) {
        for (const auto &line : owner.lines->records) {
            if (line->status != RecordStatus::Unchanged) {
                pending = true;
                break;
            }
        }
    }
    owner.linesChanged = pending;
    // A header with a change of its own keeps its logSeq even when no line is pending; otherwise
    // it returns to 0, which renumberPending passes over.
    if (!owner.hasPendingChange())
        owner.logSeq = 0;
}

void RecordStore::renumberPending(Record *outside)
{
    std::vector<Record *> pending;
    auto collect = [&](Record *r) {
        if (r->logSeq)
            pending.push_back(r);
        if (r->lines) {
            for (const auto &line : r->lines->records) {
                if (line->logSeq)
                    pending.push_back(line.get());
            }
        }
    };
    for (const auto &r : rows.records)
        collect(r.get());
    if (outside)
        collect(outside);
    std::sort(pending.begin(), pending.end(), [](const Record *a, const Record *b) { return a->logSeq < b->logSeq; });
    // Pending numbers 5, 9 and 4000 become 1, 2 and 3, and nextSeq ends at 4, the number newSeq
    // hands out next.
    nextSeq = 1;
    for (Record *r : pending)
        r->logSeq = nextSeq++;
}

namespace {
constexpr quint64 kMallocOverhead = 16;

// A row that borrows its bytes is counted with the slabs.
quint64 rowBytes(const PackedRow &row)
{
    return row.ownsBytes() ? row.allocatedBytes() + kMallocOverhead : 0;
}

// Records and line sets from a pool are counted with the pool.
quint64 setBytes(const RecordSet &set)
{
    // Capacity, not size, since the vector holds its spare slots too; one that never allocated
    // costs nothing.
    quint64 bytes = set.records.capacity() ? set.records.capacity() * sizeof(set.records[0]) + kMallocOverhead : 0;
    for (const auto &r : set.records) {
        if (!r.inPool())
            bytes += sizeof(Record) + kMallocOverhead;
        bytes += rowBytes(r->original) + rowBytes(r->current);
        if (r->lines) {
            if (!r->lines.inPool())
                bytes += sizeof(RecordSet) + kMallocOverhead;
            bytes += setBytes(*r->lines);
        }
    }
    return bytes;
}
} // namespace

quint64 RecordStore::allocatedBytes() const
{
    return sizeof(RecordStore) + recordPool.allocatedBytes(kMallocOverhead) + setPool.allocatedBytes(kMallocOverhead)
           + cells.allocatedBytes(kMallocOverhead) + setBytes(rows);
}
