#include "RecordStore.h"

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
    if (!owner.hasPendingChange())
        owner.logSeq = 0;
}

namespace {
constexpr quint64 kMallocOverhead = 16;

quint64 rowBytes(const PackedRow &row)
{
    return row.isEmpty() ? 0 : row.allocatedBytes() + kMallocOverhead;
}

quint64 setBytes(const RecordSet &set)
{
    quint64 bytes = set.records.capacity() * sizeof(std::unique_ptr<Record>) + kMallocOverhead;
    for (const auto &r : set.records) {
        bytes += sizeof(Record) + kMallocOverhead + rowBytes(r->original) + rowBytes(r->current);
        if (r->lines)
            bytes += sizeof(RecordSet) + kMallocOverhead + setBytes(*r->lines);
    }
    return bytes;
}
} // namespace

quint64 RecordStore::allocatedBytes() const
{
    return sizeof(RecordStore) + setBytes(rows);
}
