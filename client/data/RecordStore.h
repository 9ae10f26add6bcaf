#pragma once
// The records one fetch produced, with their pending changes. A root dataset owns a
// RecordStore; a nested detail works on the line sets inside the root's records.
// Records live behind unique_ptr so Record* (cursor, view, bookmarks) stays valid
// while records are inserted or removed around it.
#include "FieldDef.h"
#include "PackedRow.h"

#include <memory>
#include <vector>

enum class RecordStatus : quint8 { Unchanged, Inserted, Modified, Deleted };

struct RecordSet;

struct Record {
    PackedRow original;               // as fetched (or as last stored); empty for an insert
    PackedRow current;                // changed values; empty while unchanged or deleted
    std::unique_ptr<RecordSet> lines; // nested detail records (header rows only)
    quint64 id = 0;                   // bookmark, and the change's id in a delta
    quint64 logSeq = 0;               // order of the first pending change; 0 when none
    RecordStatus status = RecordStatus::Unchanged;
    bool linesChanged = false;        // some line has a pending change

    const PackedRow &values() const { return current.isEmpty() ? original : current; }
    bool hasPendingChange() const { return status != RecordStatus::Unchanged || linesChanged; }
};

struct RecordSet {
    // Natural order (fetch order, inserts where they were made). Deleted records stay
    // here, invisible, until an apply stores the deletion or the changes are cancelled.
    std::vector<std::unique_ptr<Record>> records;

    int liveCount() const;
    // Recomputes linesChanged of the owner from its lines, and forgets its log
    // position when nothing of it is pending any more.
    static void refreshOwner(Record &owner);
};

struct RecordStore {
    QList<FieldDef> fields;      // the packet's fields
    int nestedColumn = -1;       // the nested field's column, -1 when none
    QList<FieldDef> lineFields;  // the nested field's own fields
    RecordSet rows;
    quint64 nextId = 1;          // shared by headers and lines: ids are unique per store
    quint64 nextSeq = 1;

    quint64 newId() { return nextId++; }
    quint64 newSeq() { return nextSeq++; }
    // Heap bytes held by records and rows, counting the allocator's per-block
    // overhead (16 bytes on glibc) and the pointer arrays.
    quint64 allocatedBytes() const;
};
