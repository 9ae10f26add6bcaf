// Inserting, editing, posting, cancelling and deleting records, and the requests
// that send changes to the server or fetch again.
#include "ChangeLog.h"
#include "ClientDataSetImpl.h"
#include "Error.h"
#include "FieldValue.h"

#include <QSet>
#include <algorithm>

// Takes a record from edit buffer to change log and from there to the server. Starting an edit or
// insert fills a buffer beside the stored record; posting packs that buffer into the record and
// numbers the change, while cancelling merely discards it. Details are settled before their
// master, because reattaching them loses an unfinished line. All changes of a master and its
// details sit in the root's store, so sending, dropping or refetching from a detail is passed up
// to the master. Once a change is made, the view is patched or rebuilt before the signals go out,
// so listeners read the new rows.
void ClientDataSet::Impl::postDetails()
{
    for (const auto &detail : std::as_const(details)) {
        if (detail && (detail->d->state == DataSetState::Edit || detail->d->state == DataSetState::Insert))
            detail->post();
    }
}

// Gives up only lines still being edited; lines already posted stay in the log.
void ClientDataSet::Impl::cancelDetails()
{
    for (const auto &detail : std::as_const(details)) {
        if (detail && (detail->d->state == DataSetState::Edit || detail->d->state == DataSetState::Insert))
            detail->cancel();
    }
}

// Direct calls, so a writer's error stops the post that asked for it.
void ClientDataSet::Impl::writePendingText()
{
    const auto writers = textWriters; // a writer may unbind its control
    for (const auto &writer : writers)
        writer.second();
    emit q->updateRecordRequested();
}

int ClientDataSet::addPendingTextWriter(std::function<void()> writer)
{
    // Ids count upwards and are not reused, so a late removal cannot hit a writer added
    // afterwards.
    const int id = d->nextTextWriterId++;
    d->textWriters.emplace_back(id, std::move(writer));
    return id;
}

void ClientDataSet::removePendingTextWriter(int id)
{
    std::erase_if(d->textWriters, [id](const auto &writer) { return writer.first == id; });
}

// Before a move: details first, then this record. A new record nobody filled in is
// dropped rather than stored empty.
void ClientDataSet::Impl::checkBrowseMode()
{
    // Goes into each active detail, edited or not, since a detail further down may be the one
    // holding an edit.
    for (const auto &detail : std::as_const(details)) {
        if (detail && detail->d->active)
            detail->d->checkBrowseMode();
    }
    if (state != DataSetState::Edit && state != DataSetState::Insert)
        return;
    writePendingText();
    // Tested after writePendingText because a writer may store its text through setCurrentValue,
    // which sets the flag. Testing earlier would discard what the user had typed. An edit without
    // changes is cancelled and leaves no trace in the log.
    if (modified)
        q->post();
    else
        q->cancel();
}

quint32 ClientDataSet::Impl::newLogSeq()
{
    // A header being inserted is not in the store's rows yet, but may have lines
    // with pending changes already.
    return rootStore()->newSeq(root()->d->pending.get());
}

// Returns the editing fields to rest without emitting; callers announce the state. It does not
// touch pending, so an insert must have moved or reset that record first.
void ClientDataSet::Impl::leaveEditState()
{
    state = DataSetState::Browse;
    buffer.clear();
    editing = nullptr;
    modified = false;
    insertAnchor = nullptr;
    insertRow = -1;
}

// Creates the record outside both the set and view; it joins them only in post. The earlier edit
// is finished first, because posting it can move rows and change the cursor this insert is placed
// by.
void ClientDataSet::Impl::startInsert(bool atCursor)
{
    checkActive();
    checkBrowseMode();
    if (master && !owner)
        throw AppError(QStringLiteral("Cannot add a detail record without a master record"));
    RecordStore *rs = rootStore();
    auto record = std::make_unique<Record>();
    record->id = rs->newId();
    // The list exists from the start so that details can collect lines before the header itself is
    // posted.
    if (!master && rs->nestedColumn >= 0)
        record->lines = std::make_unique<RecordSet>();
    // cancel returns to this row.
    cursorBeforeInsert = cursor;
    if (atCursor && cursor >= 0) {
        // Both are needed: the anchor finds the place in the record set, the row number the place
        // among visible rows. On an empty set, insert acts like append, with no anchor and row 0.
        insertAnchor = view[cursor];
        insertRow = cursor;
    } else {
        insertAnchor = nullptr;
        insertRow = int(view.size());
    }
    pending = std::move(record);
    buffer = QVariantList(packetFields.size());
    modified = false;
    state = DataSetState::Insert;
    bof = eof = false;
    emit q->stateChanged(state);
    emit q->dataSetChanged();
    emit q->cursorMoved();
    // Details now follow the new record and show no lines.
    syncDetails();
}

void ClientDataSet::insert() { d->startInsert(true); }
void ClientDataSet::append() { d->startInsert(false); }

void ClientDataSet::edit()
{
    d->checkActive();
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        return;
    if (d->view.empty()) {
        // Editing an empty set starts a new record.
        insert();
        return;
    }
    d->editing = d->view[d->cursor];
    // Works on a decoded copy, so cancelling needs nothing restored.
    d->buffer = d->editing->values().values(d->packetFields);
    d->modified = false;
    d->state = DataSetState::Edit;
    emit stateChanged(d->state);
}

// Lines, pending text and beforePost listeners come before the checks, since each may still alter
// the buffer. An error thrown up to the packing of the row leaves state and buffer as they are, so
// the user can correct the value and post again; lines already posted stay posted.
void ClientDataSet::post()
{
    d->checkActive();
    if (d->state != DataSetState::Edit && d->state != DataSetState::Insert)
        return;
    d->postDetails();
    d->writePendingText();
    emit beforePost();
    for (qsizetype i = 0; i < d->fields.size(); ++i) {
        const Field *f = d->fields[i];
        // Checks exposed fields only, and only an invalid value counts as missing; a valid zero
        // passes.
        if (f->required() && f->dataType() != FieldType::Nested && !d->buffer.value(d->fieldColumn[i]).isValid())
            throw AppError(QStringLiteral("%1不能为空").arg(f->caption()));
    }
    PackedRow row = PackedRow::fromValues(d->packetFields, d->buffer);
    // Without filter and index, view follows the set's order and one row can be slipped in.
    // Otherwise the new values may move or hide the record, so the view is rebuilt.
    const bool reorder = d->filterActive() || !d->indexFieldNames.trimmed().isEmpty();
    Record *posted = nullptr;

    if (d->state == DataSetState::Insert) {
        std::unique_ptr<Record> record = std::move(d->pending);
        record->current = std::move(row);
        record->status = RecordStatus::Inserted;
        // A header may already have a number: posting a line under it before the header is posted
        // assigns one further down. That number is kept.
        if (record->logSeq == 0)
            record->logSeq = d->newLogSeq();
        // Taken before ownership moves into the record set.
        posted = record.get();
        auto &records = d->set->records;
        // Fetched in packets, it belongs to the run of the record it was placed at.
        if (d->insertAnchor)
            record->run = d->insertAnchor->run;
        else if (!records.empty())
            record->run = records.back()->run;
        auto at = records.end();
        if (d->insertAnchor) {
            // An inserted record goes directly before its anchor, an appended one to the end of
            // the set.
            at = std::find_if(records.begin(), records.end(),
                              [&](const auto &r) { return r.get() == d->insertAnchor; });
        }
        records.insert(at, std::move(record));
        if (!reorder) {
            d->view.insert(d->view.begin() + std::clamp(d->insertRow, 0, int(d->view.size())), posted);
            d->cursor = d->rowOf(posted);
        }
    } else {
        posted = d->editing;
        if (d->modified) {
            posted->current = std::move(row);
            // A record still marked Inserted stays so: the server does not know it yet and must
            // receive an insert with the latest values, not an update.
            if (posted->status == RecordStatus::Unchanged)
                posted->status = RecordStatus::Modified;
            if (posted->logSeq == 0)
                posted->logSeq = d->newLogSeq();
        }
    }
    if (d->owner)
        RecordSet::refreshOwner(*d->owner);
    // Numbers the header too when only its lines changed, because line changes travel under their
    // master record.
    if (d->owner && d->owner->hasPendingChange() && d->owner->logSeq == 0)
        d->owner->logSeq = d->newLogSeq();

    // Read now, as leaveEditState sets the state back to browse.
    const bool wasInsert = d->state == DataSetState::Insert;
    d->leaveEditState();
    if (reorder)
        d->rebuildView(posted);
    emit stateChanged(d->state);
    if (wasInsert || reorder)
        emit dataSetChanged();
    emit recordChanged(-1);
    emit afterPost();
    emit cursorMoved();
}

void ClientDataSet::cancel()
{
    if (!d->active || (d->state != DataSetState::Edit && d->state != DataSetState::Insert))
        return;
    const bool wasInsert = d->state == DataSetState::Insert;
    if (wasInsert) {
        d->cancelDetails();
        // Detach the details before the new record (and its lines) goes away.
        d->pending.reset();
        d->leaveEditState();
        // Limits the remembered row to what is left: appending from row 2 of 5 and cancelling
        // returns to row 2, and an empty set gives -1.
        d->cursor = d->view.empty() ? -1 : std::clamp(d->cursorBeforeInsert, 0, int(d->view.size()) - 1);
        d->bof = d->cursor <= 0;
        d->eof = d->view.empty();
        d->syncDetails();
        emit stateChanged(d->state);
        emit dataSetChanged();
        emit cursorMoved();
        return;
    }
    d->leaveEditState();
    emit stateChanged(d->state);
    emit recordChanged(-1);
}

// On a new record this is the same as cancel. An edit in progress is dropped, not posted, before
// its record is deleted.
void ClientDataSet::deleteRecord()
{
    d->checkActive();
    if (d->state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (d->state == DataSetState::Edit) {
        d->leaveEditState();
        emit stateChanged(d->state);
    }
    if (d->view.empty())
        throw AppError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    d->cancelDetails();
    const int row = d->cursor;
    Record *victim = d->view[row];
    d->view.erase(d->view.begin() + row);
    if (victim->status == RecordStatus::Inserted) {
        // Never stored: it simply goes.
        auto &records = d->set->records;
        records.erase(std::find_if(records.begin(), records.end(),
                                   [&](const auto &r) { return r.get() == victim; }));
    } else {
        // The record stays in the set as a marker for the server, and its original values are not
        // touched here, so cancelUpdates can bring it back.
        victim->status = RecordStatus::Deleted;
        victim->current = PackedRow();
        if (victim->logSeq == 0)
            victim->logSeq = d->newLogSeq();
    }
    if (d->owner) {
        RecordSet::refreshOwner(*d->owner);
        if (d->owner->hasPendingChange() && d->owner->logSeq == 0)
            d->owner->logSeq = d->newLogSeq();
    }
    // The following record takes the cursor; after the last, the new last one.
    d->cursor = d->view.empty() ? -1 : std::min(row, int(d->view.size()) - 1);
    d->bof = d->cursor <= 0;
    d->eof = d->view.empty() || d->cursor == int(d->view.size()) - 1;
    d->syncDetails();
    emit dataSetChanged();
    emit cursorMoved();
}

// ---------------------------------------------------------------- the change log

int ClientDataSet::changeCount() const
{
    const RecordStore *rs = d->rootStore();
    // A set without a store has no log and counts 0.
    return rs ? changelog::count(rs->rows) : 0;
}

int ClientDataSet::applyUpdates(int maxErrors)
{
    // Done before handing over to the master, so that the line being edited is already in the
    // shared log.
    if (d->state == DataSetState::Edit || d->state == DataSetState::Insert)
        post();
    if (d->master)
        return d->master->applyUpdates(maxErrors);
    if (!d->active)
        return 0;
    // Covers a line being edited while the header is only browsed; the post above does nothing in
    // that case.
    d->postDetails();
    d->refusals.clear();
    const Delta delta = changelog::build(*d->store);
    if (delta.changes.isEmpty())
        return 0;
    if (!d->connection)
        throw AppError(QStringLiteral("Missing data provider or data packet"));
    const ApplyResult result = d->connection->applyUpdates(d->providerName, delta, maxErrors);
    for (const ApplyResult::Failure &f : result.errors)
        d->refusals.append({f.message, f.conflict});
    // Without a commit nothing was stored, so the whole log stays pending. After one, only the
    // refused ids do.
    if (result.committed) {
        QSet<qint64> refused;
        for (const ApplyResult::Failure &f : result.errors)
            refused.insert(f.id);
        Record *keep = d->currentRecord();
        if (d->packetMode())
            d->noteStoredInserts(refused);
        changelog::acceptStored(*d->store, refused);
        d->rebuildView(keep);
        // The lines are rebuilt in place instead of reattached, which lets each detail keep its
        // current line.
        for (const auto &detail : std::as_const(d->details)) {
            if (detail && detail->d->active) {
                Record *keepLine = detail->d->currentRecord();
                detail->d->rebuildView(keepLine);
            }
        }
    }
    return result.errorCount;
}

QList<ClientDataSet::Refusal> ClientDataSet::lastRefusals() const
{
    return d->master ? d->master->lastRefusals() : d->refusals;
}

void ClientDataSet::cancelUpdates()
{
    if (d->master) {
        cancel();
        d->master->cancelUpdates();
        return;
    }
    if (!d->active)
        return;
    d->cancelDetails();
    cancel();
    // May be an inserted record that the next call drops; rebuildView only compares the address
    // and then falls back to the old row number.
    Record *keep = d->currentRecord();
    changelog::cancelAll(d->store->rows);
    d->rebuildView(keep);
    d->bof = d->cursor <= 0;
    d->eof = d->view.empty();
    d->syncDetails();
    emit dataSetChanged();
    emit cursorMoved();
}

// Gate for requests that act on the record as stored. It either throws or returns a record that is
// not null, in browse state and without pending changes.
Record *ClientDataSet::Impl::storedCurrentRecord() const
{
    checkActive();
    if (master || !store)
        throw AppError(QStringLiteral("只有主数据集的记录可以按显示的样子提交"));
    if (state != DataSetState::Browse)
        throw AppError(QStringLiteral("请先保存或放弃正在编辑的记录"));
    Record *r = currentRecord();
    if (!r)
        throw AppError(QStringLiteral("没有当前记录"));
    if (r->hasPendingChange())
        throw AppError(QStringLiteral("当前记录有尚未保存的修改"));
    return r;
}

Delta ClientDataSet::currentAsShown() const
{
    return changelog::shown(*d->store, *d->storedCurrentRecord());
}

void ClientDataSet::takeStoredValues(const QList<std::pair<QString, QVariant>> &values)
{
    Record *r = d->storedCurrentRecord();
    QVariantList row = r->original.values(d->packetFields);
    for (const auto &[name, value] : values) {
        const int column = d->requireColumn(name);
        row[column] = fieldvalue::convert(value, d->packetFields[column].type);
    }
    // The values go into original, not current, so the record does not become a pending change. An
    // unknown name or failed conversion throws before this line, leaving the record as it was.
    r->original = PackedRow::fromValues(d->packetFields, row);
    // A new value may alter the record's place in the index or its match with the filter.
    d->rebuildView(r);
    emit recordChanged(-1);
}

void ClientDataSet::refresh()
{
    d->checkActive();
    if (d->master) {
        d->master->refresh();
        return;
    }
    // Must precede the count: posting an edit can itself create the change that then forbids the
    // refresh.
    d->checkBrowseMode();
    if (changeCount() > 0)
        throw AppError(QStringLiteral("Must apply updates before refreshing data"));
    auto fetched = std::make_unique<RecordStore>();
    // Passes on the old store's next id, since a bookmark has to identify one record for as long
    // as the set is open.
    d->nextIdSeed = d->store->nextId;
    d->fetchInto(*fetched);
    d->bindFields(fetched->fields);
    const int row = d->cursor;
    // Replaced only after fetching and field binding succeeded. It frees the old records, so
    // pointers to them end here: the set is redirected, the cursor is carried over as a row number
    // and details are reattached below. Row 7 with only 5 rows refetched becomes row 4.
    d->store = std::move(fetched);
    d->set = &d->store->rows;
    // Fetched in packets, it starts again on the first record.
    d->cursor = d->packetMode() ? 0 : row;
    d->rebuildView(nullptr);
    d->bof = d->cursor <= 0;
    d->eof = d->view.empty();
    d->syncDetails();
    emit dataSetChanged();
    emit cursorMoved();
}

// Needs a provider and a connection but not an open set, and leaves rows, cursor and log alone.
qint64 ClientDataSet::execute()
{
    if (d->providerName.isEmpty() || !d->connection)
        throw AppError(QStringLiteral("Missing data provider or data packet"));
    return d->connection->execute(d->providerName, d->commandText, d->params);
}
