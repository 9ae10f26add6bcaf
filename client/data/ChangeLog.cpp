/*
 * Reads the pending changes that records carry as a status with original and current values, turns
 * them into a Delta, and settles the records once the answer is known. build() gives the changes
 * to send; acceptStored() then takes the refused ids and makes the other changes the new
 * originals, while cancelAll() goes back to the originals instead. Record ids travel as change
 * ids, which is how an answer finds its record again. Headers and lines go through the same
 * helpers, lines one level below.
 */
#include "ChangeLog.h"

#include <algorithm>

namespace changelog {
namespace {

// Drops the nested column so that the values line up with the names withFieldsOf() lists: with
// four fields and nestedColumn 2, columns 0, 1 and 3 remain. Lines pass -1 and keep all their
// values.
QVariantList scalarValues(const PackedRow &row, const QList<FieldDef> &fields, int skipColumn)
{
    QVariantList values = row.values(fields);
    if (skipColumn >= 0 && skipColumn < values.size())
        values.removeAt(skipColumn);
    return values;
}

std::vector<const Record *> pendingInLogOrder(const RecordSet &set)
{
    std::vector<const Record *> out;
    for (const auto &r : set.records) {
        if (r->hasPendingChange())
            out.push_back(r.get());
    }
    // The set is not kept in the order of the changes, so logSeq restores it; records with equal
    // logSeq keep their set order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Record *a, const Record *b) { return a->logSeq < b->logSeq; });
    return out;
}

// The status decides which side is filled: an insert has no old values, a deletion no new ones. An
// unchanged header carries its original values, as the parent of the line changes nested under it.
DeltaChange changeOf(const Record &r, const QList<FieldDef> &fields, int skipColumn)
{
    DeltaChange c;
    c.id = qint64(r.id);
    switch (r.status) {
    case RecordStatus::Inserted:
        c.kind = DeltaChange::Kind::Insert;
        c.newValues = scalarValues(r.current, fields, skipColumn);
        break;
    case RecordStatus::Modified:
        c.kind = DeltaChange::Kind::Modify;
        c.oldValues = scalarValues(r.original, fields, skipColumn);
        c.newValues = scalarValues(r.current, fields, skipColumn);
        break;
    case RecordStatus::Deleted:
        c.kind = DeltaChange::Kind::Delete;
        c.oldValues = scalarValues(r.original, fields, skipColumn);
        break;
    case RecordStatus::Unchanged:
        c.kind = DeltaChange::Kind::Unchanged;
        c.oldValues = scalarValues(r.original, fields, skipColumn);
        break;
    }
    return c;
}

// A line as it was fetched, unchanged: what a deleted header lists.
DeltaChange storedLineOf(const Record &line, const QList<FieldDef> &fields)
{
    DeltaChange c;
    c.id = qint64(line.id);
    c.kind = DeltaChange::Kind::Unchanged;
    c.oldValues = scalarValues(line.original, fields, -1);
    return c;
}

// Applies the answer to one record; returns false when the record leaves its set.
bool accept(Record &r, const QSet<qint64> &refused)
{
    // A refused change keeps its status and values, so the next build() lists it again.
    if (refused.contains(qint64(r.id)))
        return true;
    switch (r.status) {
    case RecordStatus::Inserted:
    case RecordStatus::Modified:
        r.original = std::move(r.current);
        r.current = PackedRow();
        r.status = RecordStatus::Unchanged;
        return true;
    case RecordStatus::Deleted:
        return false;
    case RecordStatus::Unchanged:
        return true;
    }
    return true;
}

// A delta without changes that names the store's fields and line fields.
Delta withFieldsOf(const RecordStore &store)
{
    Delta delta;
    for (qsizetype i = 0; i < store.fields.size(); ++i) {
        if (i != store.nestedColumn)
            delta.fields.append(store.fields[i].name);
    }
    if (store.nestedColumn >= 0) {
        delta.detailField = store.fields[store.nestedColumn].name;
        for (const FieldDef &f : store.lineFields)
            delta.detailFields.append(f.name);
    }
    return delta;
}

} // namespace

Delta build(const RecordStore &store)
{
    Delta delta = withFieldsOf(store);
    for (const Record *r : pendingInLogOrder(store.rows)) {
        DeltaChange c = changeOf(*r, store.fields, store.nestedColumn);
        if (r->status != RecordStatus::Deleted && r->lines) {
            for (const Record *line : pendingInLogOrder(*r->lines))
                c.details.append(changeOf(*line, store.lineFields, -1));
        } else if (r->lines) {
            // A deleted header lists the stored lines it was fetched with (an empty
            // list when it had none), so that the server deletes the invoice as it was
            // shown, or refuses when its lines changed since.
            for (const auto &line : r->lines->records)
                if (line->status != RecordStatus::Inserted)
                    c.details.append(storedLineOf(*line, store.lineFields));
            c.linesListed = true;
        }
        // A header may count as pending and still have nothing to send, when neither it nor its
        // lines give a change.
        if (c.kind == DeltaChange::Kind::Unchanged && c.details.isEmpty())
            continue;
        delta.changes.append(std::move(c));
    }
    // When no change lists lines, the line field names go too, and the delta is that of a flat
    // table.
    if (delta.detailField.isEmpty() || std::none_of(delta.changes.cbegin(), delta.changes.cend(),
                                                    [](const DeltaChange &c) { return c.listsLines(); })) {
        delta.detailField.clear();
        delta.detailFields.clear();
    }
    return delta;
}

Delta shown(const RecordStore &store, const Record &header)
{
    Delta delta = withFieldsOf(store);
    DeltaChange c;
    c.id = qint64(header.id);
    c.kind = DeltaChange::Kind::Unchanged;
    c.oldValues = scalarValues(header.original, store.fields, store.nestedColumn);
    if (header.lines)
        for (const auto &line : header.lines->records)
            c.details.append(storedLineOf(*line, store.lineFields));
    c.linesListed = true;
    delta.changes.append(std::move(c));
    return delta;
}

void acceptStored(RecordStore &store, const QSet<qint64> &refused)
{
    auto &rows = store.rows.records;
    for (auto it = rows.begin(); it != rows.end();) {
        Record &r = **it;
        if (!r.hasPendingChange()) {
            ++it;
            continue;
        }
        // Taken before accept(), which changes the status. A refused deletion leaves its lines as
        // they are.
        const bool headerWasDeleted = r.status == RecordStatus::Deleted;
        if (!accept(r, refused)) {
            it = rows.erase(it);
            continue;
        }
        if (r.lines && !headerWasDeleted) {
            auto &lines = r.lines->records;
            for (auto lit = lines.begin(); lit != lines.end();) {
                Record &line = **lit;
                if (line.status == RecordStatus::Unchanged || accept(line, refused)) {
                    // A settled line leaves the log order; a refused one keeps its logSeq and so
                    // its place in the next delta.
                    if (line.status == RecordStatus::Unchanged)
                        line.logSeq = 0;
                    ++lit;
                } else {
                    lit = lines.erase(lit);
                }
            }
        }
        // Comes after the line loop, so that it works on the lines that are left.
        RecordSet::refreshOwner(r);
        ++it;
    }
}

void cancelAll(RecordSet &set)
{
    auto &rows = set.records;
    for (auto it = rows.begin(); it != rows.end();) {
        Record &r = **it;
        if (r.status == RecordStatus::Inserted) {
            it = rows.erase(it);
            continue;
        }
        // The original values are still there, so dropping current is all it takes to revert an
        // edit or a deletion.
        r.current = PackedRow();
        r.status = RecordStatus::Unchanged;
        r.logSeq = 0;
        r.linesChanged = false;
        if (r.lines)
            cancelAll(*r.lines);
        ++it;
    }
}

// A changed header with two changed lines counts 3; an unchanged header with the same lines counts
// 2, since only its lines have a change of their own.
int count(const RecordSet &set)
{
    int n = 0;
    for (const auto &r : set.records) {
        n += r->status != RecordStatus::Unchanged;
        if (r->lines && r->linesChanged)
            n += count(*r->lines);
    }
    return n;
}

} // namespace changelog
