#pragma once
// The records one fetch produced, with their pending changes. A root dataset owns a
// RecordStore; a nested detail works on the line sets inside the root's records.
// Every record stays at one address for its life (fetched ones in the store's pool,
// new ones on the heap), so Record* (cursor, view, bookmarks) stays valid while
// records are inserted or removed around it.
#include "FieldDef.h"
#include "PackedRow.h"
#include "RowSlabs.h"
#include "SlotPool.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <limits>
#include <memory>
#include <vector>

enum class RecordStatus : quint8 { Unchanged, Inserted, Modified, Deleted };

struct RecordSet;

struct Record {
    PackedRow original;               // as fetched (or as last stored); empty for an insert
    PackedRow current;                // changed values; empty while unchanged or deleted
    SlotPtr<RecordSet> lines;         // nested detail records (header rows only)
    quint64 id = 0;                   // bookmark, and the change's id in a delta
    quint32 logSeq = 0;               // order of the first pending change; 0 when none
    RecordStatus status = RecordStatus::Unchanged;
    bool linesChanged = false;        // some line has a pending change
    quint8 run = 0;                   // fetched in packets: the run of neighbouring rows it belongs to

    const PackedRow &values() const { return current.isEmpty() ? original : current; }
    bool hasPendingChange() const { return status != RecordStatus::Unchanged || linesChanged; }
};
// Half a million fetched records are common: every byte here counts that many times.
static_assert(sizeof(void *) != 8 || sizeof(Record) == 40);

struct RecordSet {
    // Natural order (fetch order, inserts where they were made). Deleted records stay
    // here, invisible, until an apply stores the deletion or the changes are cancelled.
    std::vector<SlotPtr<Record>> records;

    int liveCount() const;
    // Recomputes linesChanged of the owner from its lines, and forgets its log
    // position when nothing of it is pending any more.
    static void refreshOwner(Record &owner);
};

// A set fetched in packets holds runs of rows that were neighbours on the server,
// in key order; between two runs, before the first and after the last, rows may
// still wait on the server (a gap). The rows of a run carry its index (Record::run).
struct PacketRun {
    QVariant firstKey;     // key of its first and last fetched row
    QVariant lastKey;
    bool gapAfter = false; // rows not yet fetched follow it
};
struct PacketRuns {
    std::vector<PacketRun> runs;
    bool gapBefore = false; // rows not yet fetched come before the first run
    // Keys of records this set inserted and stored since it was fetched: they are
    // held already where they were entered, so a later packet that meets them again
    // leaves them out.
    QSet<QString> storedHere;
    // Whether rows wait between the runs k and k+1 (-1: before the first run; the
    // last run: after it).
    bool gapAfter(int k) const
    {
        if (k < 0)
            return gapBefore;
        return k < int(runs.size()) && runs[k].gapAfter;
    }
    bool complete() const
    {
        if (gapBefore)
            return false;
        for (const PacketRun &run : runs)
            if (run.gapAfter)
                return false;
        return true;
    }
};

struct RecordStore {
    QList<FieldDef> fields;      // the packet's fields
    int nestedColumn = -1;       // the nested field's column, -1 when none
    QList<FieldDef> lineFields;  // the nested field's own fields
    // Where fetched records, their line sets and their cells live; declared before
    // the records so that they go after them.
    SlotPool<Record> recordPool;
    SlotPool<RecordSet> setPool;
    RowSlabs cells;
    RecordSet rows;
    quint64 nextId = 1;          // shared by headers and lines: ids are unique per store
    quint32 nextSeq = 1;         // 32 bits keep a record at 40 bytes; see newSeq()
    PacketRuns packets;          // fetched in packets: what is held and what is not

    quint64 newId() { return nextId++; }
    // The numbers only order the pending changes, so when they run out the pending
    // records are numbered again from 1 in the same order. `outside` is a new header
    // not yet in `rows` (being inserted), whose lines may already be pending.
    quint32 newSeq(Record *outside = nullptr)
    {
        if (nextSeq == std::numeric_limits<quint32>::max())
            renumberPending(outside);
        return nextSeq++;
    }
    void renumberPending(Record *outside);
    // Heap bytes held by records and rows, counting the allocator's per-block
    // overhead (16 bytes on glibc), the pointer arrays, and the pools and slabs whole.
    quint64 allocatedBytes() const;
};
