// Settings, opening and closing, and the fields of a ClientDataSet.
#include "CborCursor.h"
#include "ClientDataSetImpl.h"
#include "Error.h"
#include "FieldValue.h"
#include "Packet.h"

#include <functional>
#include <iterator>

namespace dserr {
QString closedDataset() { return QStringLiteral("Cannot perform this operation on a closed dataset"); }
QString fieldNotFound(const QString &name) { return QStringLiteral("Field '%1' not found").arg(name); }
} // namespace dserr

namespace {

// Decodes a fetch answer straight into a RecordStore: records and line sets from the
// store's pools, cells into its slabs, each header's lines in a vector of exact size.
class StoreFiller : public FetchSink {
public:
    // Rows go to the end of the store's rows, or to `into` (a later packet).
    explicit StoreFiller(RecordStore &store, std::vector<SlotPtr<Record>> *into = nullptr)
        : m_store(store), m_into(into ? into : &store.rows.records) {}

    // The first packet defines the store's fields. A later one, read into another vector, has to
    // match them in number, name and type, since its cells are read by the columns already known.
    void beginFetch(const QList<FieldDef> &fields) override
    {
        if (m_into != &m_store.rows.records) {
            // A later packet of the same set: its rows must fit the ones held.
            bool same = fields.size() == m_store.fields.size();
            for (qsizetype i = 0; same && i < fields.size(); ++i)
                same = fields[i].name == m_store.fields[i].name && fields[i].type == m_store.fields[i].type;
            if (!same)
                throw AppError(QStringLiteral("服务器上的数据结构已改变，请刷新后再试"));
            return;
        }
        m_store.fields = fields;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].type == FieldType::Nested && m_store.nestedColumn < 0) {
                m_store.nestedColumn = int(i);
                m_store.lineFields = fields[i].fields;
            }
        }
    }

    void readRow(CborCursor &cursor) override
    {
        // The record joins m_into only after its whole row was read, so a row that throws half way
        // never shows up among the rows.
        SlotPtr<Record> record = m_store.recordPool.make();
        record->id = m_store.newId();
        if (!cursor.isArray())
            throw ProtocolError(QStringLiteral("数据包中的记录格式不正确"));
        const qint64 count = cursor.enterContainer(CborCursor::Array);
        m_writer.clear();
        for (qsizetype column = 0; column < m_store.fields.size(); ++column) {
            if (!cursor.hasItem(count, column))
                throw ProtocolError(QStringLiteral("数据包中的记录缺少字段"));
            // The nested column gets a placeholder cell, so later cells stay in field order, and
            // its lines go to the record's own set.
            if (int(column) == m_store.nestedColumn) {
                m_writer.appendNested();
                record->lines = readLines(cursor);
            } else {
                m_writer.appendCbor(cursor);
            }
        }
        if (cursor.hasItem(count, m_store.fields.size()))
            throw ProtocolError(QStringLiteral("数据包中的记录字段过多"));
        record->original = m_store.cells.add(m_writer.cells());
        m_into->push_back(std::move(record));
    }

    // The header array grew by doubling; what it holds now is all it will hold
    // until something is inserted.
    void finish() { m_store.rows.records.shrink_to_fit(); }

private:
    // Runs while readRow() is in the middle of a header row, which is why line cells have a writer
    // of their own: m_writer still holds the header's cells. Null and an empty array both give an
    // empty set, not a null pointer.
    SlotPtr<RecordSet> readLines(CborCursor &cursor)
    {
        SlotPtr<RecordSet> lines = m_store.setPool.make();
        if (cursor.isNull()) {
            cursor.skip();
            return lines;
        }
        if (!cursor.isArray())
            throw ProtocolError(QStringLiteral("数据包中的明细格式不正确"));
        const qint64 lineCount = cursor.enterContainer(CborCursor::Array);
        m_lines.clear();
        for (qint64 done = 0; cursor.hasItem(lineCount, done); ++done) {
            if (!cursor.isArray())
                throw ProtocolError(QStringLiteral("数据包中的明细格式不正确"));
            const qint64 count = cursor.enterContainer(CborCursor::Array);
            m_lineWriter.clear();
            for (qsizetype column = 0; column < m_store.lineFields.size(); ++column) {
                if (!cursor.hasItem(count, column))
                    throw ProtocolError(QStringLiteral("数据包中的明细缺少字段"));
                m_lineWriter.appendCbor(cursor);
            }
            if (cursor.hasItem(count, m_store.lineFields.size()))
                throw ProtocolError(QStringLiteral("数据包中的明细字段过多"));
            SlotPtr<Record> line = m_store.recordPool.make();
            // Lines draw ids from the same counter as headers, so one id names one record in the
            // store, header or line.
            line->id = m_store.newId();
            line->original = m_store.cells.add(m_lineWriter.cells());
            m_lines.push_back(std::move(line));
        }
        // The number of lines is known only now; reserving it gives the set a single allocation,
        // while m_lines keeps its capacity for the next header.
        lines->records.reserve(m_lines.size());
        std::move(m_lines.begin(), m_lines.end(), std::back_inserter(lines->records));
        m_lines.clear();
        return lines;
    }

    RecordStore &m_store;
    std::vector<SlotPtr<Record>> *m_into;
    RowWriter m_writer;
    RowWriter m_lineWriter;
    std::vector<SlotPtr<Record>> m_lines; // one header's lines while they are read
};

} // namespace

ClientDataSet::ClientDataSet(QObject *parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

ClientDataSet::~ClientDataSet()
{
    for (const auto &detail : d->details) {
        if (detail) {
            // The detail shows lines owned by this dataset's records.
            detail->close();
            // Keeps the detail from reaching back to a master that is gone, as its own destructor
            // would.
            detail->d->master = nullptr;
        }
    }
    if (d->master)
        d->master->d->details.removeAll(QPointer<ClientDataSet>(this));
}

// ---------------------------------------------------------------- settings

QString ClientDataSet::providerName() const { return d->providerName; }
void ClientDataSet::setProviderName(const QString &name) { d->providerName = name; }
SocketConnection *ClientDataSet::remoteServer() const { return d->connection; }
void ClientDataSet::setRemoteServer(SocketConnection *connection) { d->connection = connection; }
QString ClientDataSet::commandText() const { return d->commandText; }

// Rebuilds the parameter list from the markers in the text. A value survives when its name, in
// whatever case, is still there; new names start empty, and values of names gone from the text are
// lost. References from paramByName() do not outlive this call.
void ClientDataSet::setCommandText(const QString &text)
{
    d->commandText = text;
    ParamList rebuilt;
    for (const QString &name : parameterNames(text)) {
        Param param{name, QVariant()};
        for (const Param &old : std::as_const(d->params)) {
            if (old.name.compare(name, Qt::CaseInsensitive) == 0) {
                param.value = old.value;
                break;
            }
        }
        rebuilt.append(param);
    }
    d->params = rebuilt;
}

ParamList &ClientDataSet::params() { return d->params; }
const ParamList &ClientDataSet::params() const { return d->params; }

Param &ClientDataSet::paramByName(const QString &name)
{
    for (Param &param : d->params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param;
    }
    throw AppError(QStringLiteral("Parameter '%1' not found").arg(name));
}

void ClientDataSet::setParam(const QString &name, const QVariant &value)
{
    paramByName(name).value = value;
}

QString ClientDataSet::filter() const { return d->filter; }
bool ClientDataSet::filtered() const { return d->filtered; }
QString ClientDataSet::indexFieldNames() const { return d->indexFieldNames; }

// Runs one change of filter or index. On a closed dataset it is just stored, for open() to build
// the view with; on an open one the view is rebuilt at once, and if that throws, the three old
// settings come back before the error goes on.
void ClientDataSet::Impl::changeViewSetting(const std::function<void()> &change)
{
    Impl &d = *this;
    if (!d.active) {
        change();
        return;
    }
    d.checkBrowseMode();
    const QString oldFilter = d.filter;
    const bool oldFiltered = d.filtered;
    const QString oldIndex = d.indexFieldNames;
    change();
    try {
        d.rebuildView(nullptr);
    } catch (...) {
        // A filter or index that cannot apply leaves the records as they were.
        d.filter = oldFilter;
        d.filtered = oldFiltered;
        d.indexFieldNames = oldIndex;
        throw;
    }
    // The old position means nothing in the new view: with rows the cursor goes to row 0, with bof
    // set and eof not; an empty view gives -1 with both set.
    d.cursor = d.view.empty() ? -1 : 0;
    d.bof = true;
    d.eof = d.view.empty();
    emit d.q->dataSetChanged();
    emit d.q->cursorMoved();
    d.syncDetails();
}

void ClientDataSet::setFilter(const QString &expression)
{
    if (expression == d->filter)
        return;
    d->changeViewSetting([&] { d->filter = expression; });
}

void ClientDataSet::setFiltered(bool on)
{
    if (on == d->filtered)
        return;
    d->changeViewSetting([&] { d->filtered = on; });
}

void ClientDataSet::setIndexFieldNames(const QString &fieldName)
{
    if (fieldName == d->indexFieldNames)
        return;
    d->changeViewSetting([&] { d->indexFieldNames = fieldName; });
}

// Makes this a detail of master, or a dataset of its own again when master is null. It closes
// first, because an open detail shows records of the old master, and leaves that master's list
// before joining the new one, so at most one master lists it.
void ClientDataSet::setDataSetField(ClientDataSet *master, const QString &nestedFieldName)
{
    if (d->active)
        close();
    if (d->master)
        d->master->d->details.removeAll(QPointer<ClientDataSet>(this));
    d->master = master;
    d->dataSetFieldName = master ? nestedFieldName : QString();
    if (master)
        master->d->details.append(QPointer<ClientDataSet>(this));
}

ClientDataSet *ClientDataSet::masterDataSet() const { return d->master; }
QString ClientDataSet::dataSetFieldName() const { return d->dataSetFieldName; }

// Works only while closed, since open() is what matches declared fields against the fetched ones.
// The field is owned here and shows in the field list at once; from then on open() exposes the
// declared fields only, in the order they were added.
Field *ClientDataSet::addPersistentField(const FieldDef &def, const QString &componentName)
{
    if (d->active)
        throw AppError(QStringLiteral("Cannot perform this operation on an open dataset"));
    d->persistentFields.push_back(std::make_unique<Field>(this, def, componentName));
    d->fields.append(d->persistentFields.back().get());
    return d->persistentFields.back().get();
}

Field *ClientDataSet::persistentField(const QString &componentName) const
{
    for (const auto &f : d->persistentFields) {
        if (f->componentName().compare(componentName, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- open and close

bool ClientDataSet::active() const { return d->active; }

void ClientDataSet::setActive(bool on)
{
    if (on)
        open();
    else
        close();
}

DataSetState ClientDataSet::state() const { return d->state; }

void ClientDataSet::Impl::checkActive() const
{
    if (!active)
        throw AppError(dserr::closedDataset());
}

// A detail has no store of its own: its lines live in the master's.
RecordStore *ClientDataSet::Impl::rootStore() const
{
    return master ? master->d->store.get() : store.get();
}

// The target is passed in and not taken from the dataset, so open() can throw it away when the
// fetch fails. Packet mode reads only a first packet, starting as `from` says; otherwise the whole
// answer streams through one filler and `from` plays no part.
void ClientDataSet::Impl::fetchInto(RecordStore &target, const QVariant &from)
{
    // Bookmarks stay unique across refetches: a stale one never names a new record.
    target.nextId = nextIdSeed;
    if (providerName.isEmpty() || !connection)
        throw AppError(QStringLiteral("Missing data provider or data packet"));
    if (packetMode()) {
        fetchFirstPacket(target, from);
        return;
    }
    StoreFiller filler(target);
    connection->getRecords(providerName, commandText, params, filler);
    filler.finish();
}

// Adds one packet to `into`, or to the target's rows, and returns whether more rows may follow.
// With unique keys a full packet means yes. With repeating keys and a size of 100, 101 rows are
// asked for: 100 or fewer mean the end, 101 mean more, and the extra row is dropped once its key
// was compared.
bool ClientDataSet::Impl::fetchPacket(RecordStore &target, const PacketSpec &packet,
                                      std::vector<SlotPtr<Record>> *into)
{
    std::vector<SlotPtr<Record>> &rows = into ? *into : target.rows.records;
    const std::size_t before = rows.size();
    // With repeating keys one row more is asked for: when its key differs from the
    // packet's last, no key was split. Once a key was split, keys run longer than a
    // packet and the server is asked for whole keys instead.
    PacketSpec asked = packet;
    if (packetKeyRepeats && keysRunLong)
        asked.wholeKeys = true;
    else if (packetKeyRepeats)
        asked.size = std::min(kMaxPacketRows, packet.size + 1);
    const bool extraAsked = !asked.wholeKeys && asked.size > packet.size;
    {
        StoreFiller filler(target, into);
        connection->getPacket(providerName, commandText, params, asked, filler);
    }
    const int count = int(rows.size() - before);
    // A whole-key packet may run past its size to finish its last key: with a size of 100, 130
    // rows mean that more may follow, 60 mean the end.
    if (asked.wholeKeys) {
        if (count >= packet.size + kMaxPacketRows)
            throw AppError(QStringLiteral("同一键值的记录超过%1行，无法分批读取").arg(kMaxPacketRows - 1));
        return count >= packet.size;
    }
    if (count > asked.size)
        throw AppError(QStringLiteral("服务器送来的记录多于所要的一批"));
    if (count < packet.size || (extraAsked && count == packet.size))
        return false;
    if (!packetKeyRepeats)
        return true;

    // The rows of the key at the far end may go on past the packet: they are replaced
    // by all the rows of that key, asked for alone, so no key is split.
    const int column = requireStoreColumn(target, packetKey);
    const FieldType type = target.fields[column].type;
    // Freshly read rows hold their values in original. The index counts in rows as it stands at
    // the call, so it has to be worked out again after an erase.
    auto keyAt = [&](std::size_t i) { return rows[i]->original.value(column, type); };
    if (extraAsked) {
        // In a backward packet the far end is the front, so the extra row is the first one and its
        // neighbour the second; forward they are the last two.
        const std::size_t extra = packet.backward ? before : rows.size() - 1;
        const bool split = keyAt(extra) == keyAt(packet.backward ? before + 1 : rows.size() - 2);
        rows.erase(rows.begin() + qsizetype(extra));
        if (!split)
            return true;
    }
    // Stays set until resetOpenState(), so later packets ask for whole keys and need no second
    // request.
    keysRunLong = true;
    const QVariant edge = keyAt(packet.backward ? before : rows.size() - 1);
    // Finds the run of edge rows as from up to, but not including, to. Forward, keys 7 8 9 9 at
    // indexes 0 to 3 give from 2 and to 4; backward, keys 5 5 6 7 give from 0 and to 2. When the
    // packet is all one key, the run is the whole packet; `before` keeps rows of earlier packets
    // out of it.
    std::size_t from = before;
    std::size_t to = rows.size();
    if (packet.backward) {
        while (to > from && keyAt(from) == edge)
            ++from;
        to = from;
        from = before;
    } else {
        while (from < to && keyAt(to - 1) == edge)
            --to;
        from = to;
        to = rows.size();
    }
    rows.erase(rows.begin() + qsizetype(from), rows.begin() + qsizetype(to));

    PacketSpec whole;
    whole.size = kMaxPacketRows;
    whole.keyField = packetKey;
    whole.lower = edge;
    whole.lowerInclusive = true;
    whole.upper = edge;
    whole.upperInclusive = true;
    // Read apart, since these rows may belong at the front or at the end. A filler with its own
    // vector also checks the fields instead of setting them again.
    std::vector<SlotPtr<Record>> keyRows;
    {
        StoreFiller filler(target, &keyRows);
        connection->getPacket(providerName, commandText, params, whole, filler);
    }
    // A full answer cannot show that the key ended there, so kMaxPacketRows rows already count as
    // too many.
    if (int(keyRows.size()) >= kMaxPacketRows)
        throw AppError(QStringLiteral("同一键值的记录超过%1行，无法分批读取").arg(kMaxPacketRows - 1));
    rows.insert(rows.begin() + qsizetype(from), std::make_move_iterator(keyRows.begin()),
                std::make_move_iterator(keyRows.end()));
    return true;
}

// Ties the dataset's fields to the columns of a fetched packet. fieldColumn maps a field's
// position to its column: fields declared as name, id over a packet of id, name give 1, 0. Without
// declared fields every packet column gets a Field, in packet order.
void ClientDataSet::Impl::bindFields(const QList<FieldDef> &packet)
{
    auto packetColumn = [&](const QString &name) {
        for (qsizetype i = 0; i < packet.size(); ++i) {
            if (packet[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        }
        return -1;
    };
    QList<Field *> exposed;
    QList<int> columns;
    if (!persistentFields.empty()) {
        // Check every declared field before anything changes, so a failed open
        // leaves the dataset as it was.
        for (const auto &f : persistentFields) {
            const int column = packetColumn(f->fieldName());
            if (column < 0)
                throw AppError(dserr::fieldNotFound(f->fieldName()));
            const FieldDef &got = packet[column];
            if (got.type != f->dataType()) {
                throw AppError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                   .arg(f->fieldName(), fieldvalue::typeLabel(f->dataType()),
                                        fieldvalue::typeLabel(got.type)));
            }
            if (got.type == FieldType::String && got.size != f->size()) {
                throw AppError(QStringLiteral("Size mismatch for field '%1', expecting: %2 actual: %3")
                                   .arg(f->fieldName()).arg(f->size()).arg(got.size));
            }
            columns.append(column);
        }
        for (qsizetype i = 0; i < qsizetype(persistentFields.size()); ++i) {
            Field *f = persistentFields[i].get();
            const FieldDef &got = packet[columns[i]];
            // Name, type and size stay as declared; whether a value is required and what a nested
            // field holds come from the packet.
            f->m_def.required = got.required;
            if (got.type == FieldType::Nested)
                f->m_def.fields = got.fields;
            exposed.append(f);
        }
    } else {
        // Fields whose definition did not change keep their identity across refetches:
        // controls hold Field pointers.
        for (Field *f : std::as_const(fields))
            f->m_index = -1;
        for (qsizetype i = 0; i < packet.size(); ++i) {
            Field *reuse = nullptr;
            for (const auto &old : dynamicFields) {
                // Indexes are given out only at the end, so `exposed` has to tell which fields
                // this pass has taken; without it two columns of equal definition would share one
                // Field.
                if (old->index() < 0 && old->def() == packet[i]
                    && !exposed.contains(old.get())) {
                    reuse = old.get();
                    break;
                }
            }
            if (!reuse) {
                dynamicFields.push_back(std::make_unique<Field>(q, packet[i]));
                reuse = dynamicFields.back().get();
            }
            exposed.append(reuse);
            columns.append(int(i));
        }
    }
    // The old list is cleared before the new one is numbered, so a field no longer exposed does
    // not keep an index.
    for (Field *f : std::as_const(fields))
        f->m_index = -1;
    fields = exposed;
    fieldColumn = columns;
    for (qsizetype i = 0; i < fields.size(); ++i)
        fields[i]->m_index = int(i);
    packetFields = packet;
}

// Takes the dataset back to its closed shape, in close() or after a failed open. view and set
// point into the store, so they are emptied before the store goes; dynamicFields are kept, for
// bindFields() to reuse at the next open.
void ClientDataSet::Impl::resetOpenState()
{
    view.clear();
    cursor = -1;
    bof = eof = true;
    buffer.clear();
    pending.reset();
    editing = nullptr;
    insertAnchor = nullptr;
    insertRow = -1;
    modified = false;
    keysRunLong = false;
    set = nullptr;
    owner = nullptr;
    // Saved before the store goes, so that fetchInto() can go on counting from there. A detail has
    // no store and leaves the seed as it is.
    if (store)
        nextIdSeed = store->nextId;
    store.reset();
    for (Field *f : std::as_const(fields))
        f->m_index = -1;
    fields.clear();
    fieldColumn.clear();
    packetFields.clear();
    if (!persistentFields.empty()) {
        // Declared fields stay visible by name while the dataset is closed.
        for (const auto &f : persistentFields)
            fields.append(f.get());
    }
}

// Fetches into a local store and hands it over only after bindFields() accepted the fields, so an
// error up to there leaves the dataset closed. The signals come last, when listeners find the
// state, view and cursor already set.
void ClientDataSet::open()
{
    if (d->active)
        return;
    if (d->master) {
        d->openDetail();
        return;
    }
    auto fetched = std::make_unique<RecordStore>();
    d->fetchInto(*fetched);
    d->bindFields(fetched->fields);
    d->store = std::move(fetched);
    d->set = &d->store->rows;
    try {
        d->rebuildView(nullptr);
    } catch (...) {
        d->resetOpenState();
        throw;
    }
    d->active = true;
    d->state = DataSetState::Browse;
    d->cursor = d->view.empty() ? -1 : 0;
    d->bof = true;
    d->eof = d->view.empty();
    emit stateChanged(d->state);
    emit dataSetChanged();
    emit afterOpen();
    emit cursorMoved();
}

// Opens on the master's records instead of fetching. The master is opened first if need be, and
// the field name must be that of its nested column, in any case of letters.
void ClientDataSet::Impl::openDetail()
{
    if (!master->active())
        master->open();
    const RecordStore *ms = master->d->store.get();
    if (!ms || ms->nestedColumn < 0
        || ms->fields[ms->nestedColumn].name.compare(dataSetFieldName, Qt::CaseInsensitive) != 0)
        throw AppError(dserr::fieldNotFound(dataSetFieldName));
    bindFields(ms->lineFields);
    active = true;
    state = DataSetState::Browse;
    try {
        attachToMaster();
    } catch (...) {
        active = false;
        state = DataSetState::Inactive;
        resetOpenState();
        throw;
    }
    emit q->stateChanged(state);
    emit q->afterOpen();
}

// Details close first, while the records they show still exist. Changes still pending in the
// dataset's own store go with it; nothing here sends them.
void ClientDataSet::close()
{
    if (!d->active)
        return;
    for (const auto &detail : std::as_const(d->details)) {
        if (detail)
            detail->close();
    }
    d->active = false;
    d->state = DataSetState::Inactive;
    d->resetOpenState();
    emit stateChanged(d->state);
    emit dataSetChanged();
    emit afterClose();
    emit cursorMoved();
}

// ---------------------------------------------------------------- fields

int ClientDataSet::fieldCount() const { return int(d->fields.size()); }

Field *ClientDataSet::field(int index) const
{
    if (index < 0 || index >= d->fields.size())
        throw AppError(QStringLiteral("Field index out of range"));
    return d->fields[index];
}

Field *ClientDataSet::findField(const QString &name) const
{
    for (Field *f : std::as_const(d->fields)) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

Field *ClientDataSet::fieldByName(const QString &name) const
{
    if (Field *f = findField(name))
        return f;
    throw AppError(dserr::fieldNotFound(name));
}

QList<FieldDef> ClientDataSet::fieldDefs() const
{
    QList<FieldDef> defs;
    for (Field *f : std::as_const(d->fields))
        defs.append(f->def());
    return defs;
}

// Returns the store column, not the field position. Exposed fields come first, then the packet's
// own list, so a column that no declared field shows can still be named; -1 when neither has it.
int ClientDataSet::Impl::columnOf(const QString &name) const
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i]->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return fieldColumn[i];
    }
    for (qsizetype i = 0; i < packetFields.size(); ++i) {
        if (packetFields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

int requireStoreColumn(const RecordStore &store, const QString &name)
{
    for (qsizetype i = store.fields.size() - 1; i >= 0; --i)
        if (store.fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    throw AppError(dserr::fieldNotFound(name));
}

int ClientDataSet::Impl::requireColumn(const QString &name) const
{
    const int column = columnOf(name);
    if (column < 0)
        throw AppError(dserr::fieldNotFound(name));
    return column;
}

// Counts the view by capacity, as that is what it occupies. Zero when closed and for a detail,
// whose lines are held by the master's store.
quint64 ClientDataSet::allocatedBytes() const
{
    return d->store ? d->store->allocatedBytes() + d->view.capacity() * sizeof(Record *) : 0;
}
