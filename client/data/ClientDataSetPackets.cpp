// Fetching a ClientDataSet a packet at a time: the rows next to those held are asked
// for by key when the cursor or a grid reaches a gap, so opening a large set costs
// one packet, and "last" reads the final packet straight from the end.
#include "ClientDataSetImpl.h"
#include "Error.h"

#include <algorithm>

namespace {

QVariant keyOf(const Record &record, int column, FieldType type)
{
    return record.original.value(column, type);
}

// Index of the first record whose run satisfies `pred` (false, then true, along the
// runs), or the end. Records lie in run order, so this is a binary search: scrolling
// through a long result must not scan every row held for each packet.
template <class Pred>
std::size_t firstWhere(const std::vector<SlotPtr<Record>> &rows, Pred pred)
{
    const auto it = std::partition_point(rows.begin(), rows.end(), [&](const auto &r) { return !pred(r->run); });
    return std::size_t(it - rows.begin());
}

void shiftRuns(RecordStore &store, int from, int by)
{
    for (const auto &r : store.rows.records)
        if (r->run >= from)
            r->run = quint8(r->run + by);
}

// Runs k and k+1 became neighbours: they are one run now.
void mergeRuns(RecordStore &store, int k)
{
    PacketRuns &p = store.packets;
    p.runs[k].lastKey = p.runs[k + 1].lastKey;
    p.runs[k].gapAfter = p.runs[k + 1].gapAfter;
    p.runs.erase(p.runs.begin() + k + 1);
    shiftRuns(store, k + 1, -1);
}

} // namespace

void ClientDataSet::Impl::fetchFirstPacket(RecordStore &target, const QVariant &from, bool fromInclusive)
{
    PacketSpec packet;
    packet.size = packetRecords;
    packet.keyField = packetKey;
    if (from.isValid()) {
        packet.lower = from;
        packet.lowerInclusive = fromInclusive;
    }
    const bool more = fetchPacket(target, packet, nullptr);
    PacketRuns &p = target.packets;
    p = PacketRuns();
    // Rows may wait before a packet that starts at a key.
    p.gapBefore = from.isValid();
    if (target.rows.records.empty())
        return;
    const int keyColumn = requireStoreColumn(target, packetKey);
    const FieldType type = target.fields[keyColumn].type;
    PacketRun run;
    run.firstKey = keyOf(*target.rows.records.front(), keyColumn, type);
    run.lastKey = keyOf(*target.rows.records.back(), keyColumn, type);
    run.gapAfter = more;
    p.runs.push_back(run);
}

bool ClientDataSet::Impl::gapBetween(const Record *a, const Record *b) const
{
    if (!packetMode() || !store)
        return false;
    const PacketRuns &p = store->packets;
    const int ra = a ? a->run : -1;
    const int rb = b ? b->run : int(p.runs.size());
    for (int k = ra; k < rb; ++k)
        if (p.gapAfter(k))
            return true;
    return false;
}

void ClientDataSet::Impl::fetchBetween(const Record *a, const Record *b, bool forward)
{
    RecordStore &s = *store;
    PacketRuns &p = s.packets;
    const int ra = a ? a->run : -1;
    const int rb = b ? b->run : int(p.runs.size());
    // The gap to read from: the nearest one to a going forward, to b going back.
    int k = -2;
    for (int i = ra; i < rb; ++i)
        if (p.gapAfter(i)) {
            k = i;
            if (forward)
                break;
        }
    if (k == -2)
        return;

    int keyColumn = -1;
    for (qsizetype i = 0; i < s.fields.size(); ++i)
        if (s.fields[i].name.compare(packetKey, Qt::CaseInsensitive) == 0)
            keyColumn = int(i);
    if (keyColumn < 0)
        throw AppError(dserr::fieldNotFound(packetKey));
    const FieldType type = s.fields[keyColumn].type;

    PacketSpec packet;
    packet.size = packetRecords;
    packet.keyField = packetKey;
    packet.backward = !forward;
    if (k >= 0)
        packet.lower = p.runs[k].lastKey;
    const bool hasNext = k + 1 < int(p.runs.size());
    if (hasNext)
        packet.upper = p.runs[k + 1].firstKey;

    std::vector<SlotPtr<Record>> fetched;
    const bool closed = !fetchPacket(s, packet, &fetched);
    const int count = int(fetched.size());
    // Bounds stay those the server saw; only the rows held already are left out.
    const QVariant firstFetched = count > 0 ? keyOf(*fetched.front(), keyColumn, type) : QVariant();
    const QVariant lastFetched = count > 0 ? keyOf(*fetched.back(), keyColumn, type) : QVariant();
    if (!p.storedHere.isEmpty())
        std::erase_if(fetched, [&](const SlotPtr<Record> &r) {
            return p.storedHere.contains(keyOf(*r, keyColumn, type).toString());
        });
    auto &rows = s.rows.records;

    if (forward && k >= 0) {
        // The rows extend run k at its end.
        for (auto &r : fetched)
            r->run = quint8(k);
        if (count > 0)
            p.runs[k].lastKey = lastFetched;
        const std::size_t at = firstWhere(rows, [&](int run) { return run > k; });
        rows.insert(rows.begin() + at, std::make_move_iterator(fetched.begin()), std::make_move_iterator(fetched.end()));
        if (closed) {
            if (hasNext)
                mergeRuns(s, k);
            else
                p.runs[k].gapAfter = false;
        }
    } else if (forward) {
        // From the very start: a new first run.
        p.gapBefore = false;
        if (count == 0) {
            return;
        }
        if (p.runs.size() >= 255)
            throw AppError(QStringLiteral("分批读取的记录段太多，请刷新"));
        shiftRuns(s, 0, 1);
        for (auto &r : fetched)
            r->run = 0;
        PacketRun run{firstFetched, lastFetched, !closed || hasNext};
        p.runs.insert(p.runs.begin(), run);
        rows.insert(rows.begin(), std::make_move_iterator(fetched.begin()), std::make_move_iterator(fetched.end()));
        if (closed && hasNext)
            mergeRuns(s, 0);
        else if (closed)
            p.runs[0].gapAfter = false;
    } else if (hasNext) {
        // The rows extend run k+1 at its start.
        for (auto &r : fetched)
            r->run = quint8(k + 1);
        if (count > 0)
            p.runs[k + 1].firstKey = firstFetched;
        const std::size_t at = firstWhere(rows, [&](int run) { return run >= k + 1; });
        rows.insert(rows.begin() + at, std::make_move_iterator(fetched.begin()), std::make_move_iterator(fetched.end()));
        if (closed) {
            if (k >= 0)
                mergeRuns(s, k);
            else
                p.gapBefore = false;
        }
    } else {
        // From the very end: a new last run.
        if (count > 0) {
            if (p.runs.size() >= 255)
                throw AppError(QStringLiteral("分批读取的记录段太多，请刷新"));
            const int m = int(p.runs.size());
            for (auto &r : fetched)
                r->run = quint8(m);
            p.runs.push_back({firstFetched, lastFetched, false});
            rows.insert(rows.end(), std::make_move_iterator(fetched.begin()), std::make_move_iterator(fetched.end()));
        }
        if (closed) {
            if (k >= 0)
                mergeRuns(s, k);
            else
                p.gapBefore = false;
        }
    }
}

void ClientDataSet::Impl::fillTowards(bool forward, bool toEnd)
{
    if (!packetMode() || !store)
        return;
    Record *keep = currentRecord();
    bool fetched = false;
    for (;;) {
        const Record *a = nullptr;
        const Record *b = nullptr;
        if (toEnd) {
            if (forward) {
                a = view.empty() ? nullptr : view.back();
            } else {
                b = view.empty() ? nullptr : view.front();
            }
        } else if (forward) {
            a = cursor >= 0 && cursor < int(view.size()) ? view[cursor] : nullptr;
            b = cursor + 1 < int(view.size()) ? view[cursor + 1] : nullptr;
            if (cursor < 0)
                b = view.empty() ? nullptr : view.front();
        } else {
            a = cursor > 0 && cursor <= int(view.size()) ? view[cursor - 1] : nullptr;
            b = cursor >= 0 && cursor < int(view.size()) ? view[cursor] : nullptr;
        }
        if (!gapBetween(a, b))
            break;
        // Going to the last record reads from the end; to the first, from the start.
        const bool readForward = toEnd ? !forward : forward;
        fetchBetween(a, b, readForward);
        fetched = true;
        rebuildView(keep);
    }
    if (fetched)
        emit q->dataSetChanged();
}

void ClientDataSet::Impl::noteStoredInserts(const QSet<qint64> &refused)
{
    const int column = columnOf(packetKey);
    if (column < 0)
        return;
    const FieldType type = packetFields[column].type;
    for (const auto &r : store->rows.records)
        if (r->status == RecordStatus::Inserted && !refused.contains(qint64(r->id)))
            store->packets.storedHere.insert(r->values().value(column, type).toString());
}

// ---------------------------------------------------------------- the public side

int ClientDataSet::packetRecords() const { return d->packetRecords; }

void ClientDataSet::setPacketRecords(int rows)
{
    if (d->active)
        throw AppError(QStringLiteral("Cannot perform this operation on an open dataset"));
    d->packetRecords = rows > 0 ? rows : -1;
}

QString ClientDataSet::packetKey() const { return d->packetKey; }

void ClientDataSet::setPacketKey(const QString &fieldName)
{
    // A set open with every row may learn its key (refreshAt locates by it).
    if (d->active && d->packetMode() && fieldName != d->packetKey)
        throw AppError(QStringLiteral("Cannot perform this operation on an open dataset"));
    d->packetKey = fieldName;
}

bool ClientDataSet::packetKeyRepeats() const { return d->packetKeyRepeats; }

void ClientDataSet::setPacketKeyRepeats(bool on)
{
    if (d->active)
        throw AppError(QStringLiteral("Cannot perform this operation on an open dataset"));
    d->packetKeyRepeats = on;
}

bool ClientDataSet::allFetched() const
{
    return !d->active || !d->packetMode() || !d->store || d->store->packets.complete();
}

bool ClientDataSet::hasRowsBefore() const
{
    if (!d->active)
        return false;
    const int row = currentRow();
    if (row > 0)
        return true;
    if (d->state == DataSetState::Insert)
        return false;
    return d->gapBetween(nullptr, row == 0 && !d->view.empty() ? d->view.front() : nullptr);
}

bool ClientDataSet::hasRowsAfter() const
{
    if (!d->active)
        return false;
    const int row = currentRow();
    if (row + 1 < visibleRowCount())
        return true;
    if (d->state == DataSetState::Insert)
        return false;
    return d->gapBetween(d->view.empty() ? nullptr : d->view.back(), nullptr);
}

int ClientDataSet::fetchMore()
{
    d->checkActive();
    if (!d->packetMode() || d->state != DataSetState::Browse)
        return 0;
    const Record *last = d->view.empty() ? nullptr : d->view.back();
    if (!d->gapBetween(last, nullptr))
        return 0;
    Record *keep = d->currentRecord();
    const std::size_t before = d->view.size();
    const auto &records = d->store->rows.records;
    const std::size_t held = records.size();
    const Record *back = held > 0 ? records.back().get() : nullptr;
    d->fetchBetween(last, nullptr, true);
    // Rows that came after every record held join the end of an unfiltered view as
    // they are, so scrolling through a long result does not rebuild it per packet.
    if (!d->filterActive() && d->set == &d->store->rows && held > 0 && held <= records.size()
        && records[held - 1].get() == back && before == held) {
        for (std::size_t i = held; i < records.size(); ++i)
            if (records[i]->status != RecordStatus::Deleted)
                d->view.push_back(records[i].get());
    } else {
        d->rebuildView(keep);
    }
    return int(d->view.size() - before);
}

void ClientDataSet::refreshAt(const QVariant &keyValue)
{
    if (!d->packetMode()) {
        refresh();
        if (!d->packetKey.isEmpty())
            locate(d->packetKey, keyValue);
        return;
    }
    d->checkActive();
    d->checkBrowseMode();
    if (changeCount() > 0)
        throw AppError(QStringLiteral("Must apply updates before refreshing data"));
    auto fetched = std::make_unique<RecordStore>();
    d->nextIdSeed = d->store->nextId;
    d->fetchInto(*fetched, keyValue);
    d->replaceStore(std::move(fetched));
}

bool ClientDataSet::nextPacketOnly()
{
    d->checkActive();
    d->checkBrowseMode();
    if (!d->packetMode() || !d->store)
        return false;
    const PacketRuns &held = d->store->packets;
    if (held.runs.empty() || !held.runs.back().gapAfter)
        return false;
    if (changeCount() > 0)
        throw AppError(QStringLiteral("Must apply updates before refreshing data"));
    auto fetched = std::make_unique<RecordStore>();
    d->nextIdSeed = d->store->nextId;
    fetched->nextId = d->nextIdSeed;
    d->fetchFirstPacket(*fetched, held.runs.back().lastKey, false);
    if (fetched->rows.records.empty())
        return false;
    d->replaceStore(std::move(fetched));
    return true;
}

void ClientDataSet::Impl::replaceStore(std::unique_ptr<RecordStore> fetched)
{
    bindFields(fetched->fields);
    store = std::move(fetched);
    set = &store->rows;
    cursor = 0;
    rebuildView(nullptr);
    bof = cursor <= 0;
    eof = view.empty();
    syncDetails();
    emit q->dataSetChanged();
    emit q->cursorMoved();
}
