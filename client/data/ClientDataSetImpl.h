#pragma once
// Private state of ClientDataSet, shared by its source files.
#include "ClientDataSet.h"
#include "RecordStore.h"
#include "SocketConnection.h"

#include <QPointer>
#include <functional>

struct ClientDataSet::Impl {
    explicit Impl(ClientDataSet *owner) : q(owner) {}
    ClientDataSet *q;

    // Settings; they survive close.
    QString providerName;
    QPointer<SocketConnection> connection;
    QString commandText;
    ParamList params;
    QString filter;
    bool filtered = false;
    QString indexFieldNames;
    QPointer<ClientDataSet> master;
    QString dataSetFieldName;
    QList<QPointer<ClientDataSet>> details;
    std::vector<std::unique_ptr<Field>> persistentFields;
    int packetRecords = -1; // rows per packet; -1: every row at once
    QString packetKey;      // the field that orders the packets
    bool packetKeyRepeats = false; // several rows may share a key: packets end on whole keys

    // Open state.
    bool active = false;
    DataSetState state = DataSetState::Inactive;
    std::unique_ptr<RecordStore> store; // root datasets only
    // A packet of repeating keys split its last key: its keys run longer than a
    // packet, so the next ones are asked for whole (one query each, not two).
    bool keysRunLong = false;
    quint64 nextIdSeed = 1;             // first record id of the next fetch
    RecordSet *set = nullptr;           // the records shown: the store's rows, or a header's lines
    Record *owner = nullptr;            // detail: the header whose lines are shown
    QList<FieldDef> packetFields;       // the fields of the records in `set`
    std::vector<std::unique_ptr<Field>> dynamicFields; // kept for the dataset's life: controls hold pointers
    QList<Field *> fields;              // exposed, in order
    QList<int> fieldColumn;             // exposed field -> packet column

    // Visible records (after the filter, in index order) and the cursor.
    std::vector<Record *> view;
    int cursor = -1;
    bool bof = true;
    bool eof = true;

    // What the server said about the changes it refused at the last apply (root only).
    QList<ClientDataSet::Refusal> refusals;

    // Editing.
    QVariantList buffer;              // packet columns of the record being edited or inserted
    std::unique_ptr<Record> pending;  // the new record while inserting
    Record *insertAnchor = nullptr;   // the new record goes before this one (nullptr: at the end)
    int insertRow = -1;               // visible row of the new record
    int cursorBeforeInsert = -1;
    Record *editing = nullptr;
    bool modified = false;

    // Pending-text writers of the bound controls, by id.
    std::vector<std::pair<int, std::function<void()>>> textWriters;
    int nextTextWriterId = 1;
    void writePendingText();

    // --- helpers (ClientDataSet.cpp) ---
    void checkActive() const;
    ClientDataSet *root() { return master ? master.data() : q; }
    RecordStore *rootStore() const;
    int columnOf(const QString &name) const; // packet column of an exposed or packet field, -1
    int requireColumn(const QString &name) const;
    // Fetches every row, or in packet mode the first packet (from the key `from`
    // on, when given).
    void fetchInto(RecordStore &target, const QVariant &from = QVariant());
    // One packet into `into` (the store's rows when nullptr); returns whether rows
    // lie beyond it in its direction.
    bool fetchPacket(RecordStore &target, const PacketSpec &packet, std::vector<SlotPtr<Record>> *into);
    void bindFields(const QList<FieldDef> &packet);
    void resetOpenState();
    void openDetail();
    // Changes filter or index; an open set re-evaluates and goes to its first record.
    void changeViewSetting(const std::function<void()> &change);

    // --- cursor and view (ClientDataSetCursor.cpp) ---
    Record *currentRecord() const;
    void rebuildView(Record *keep);
    bool filterActive() const { return filtered && !filter.trimmed().isEmpty(); }
    void setCursor(int row, bool emitMove = true);
    void attachToMaster();
    void syncDetails();
    int rowOf(const Record *record) const;

    // --- packets (ClientDataSetPackets.cpp) ---
    bool packetMode() const { return !master && packetRecords > 0 && !packetKey.isEmpty(); }
    // From the start, or from the key `from` (with it, or after it).
    void fetchFirstPacket(RecordStore &target, const QVariant &from, bool fromInclusive = true);
    // Holds `fetched` instead of the rows held, cursor on its first row.
    void replaceStore(std::unique_ptr<RecordStore> fetched);
    // Whether rows wait on the server between the visible records a and b (nullptr:
    // the start, or the end).
    bool gapBetween(const Record *a, const Record *b) const;
    // Fetches the packet next to a (upwards: `forward`) or next to b (downwards)
    // within the gap between them.
    void fetchBetween(const Record *a, const Record *b, bool forward);
    // Fetches until no gap remains between the cursor and its neighbour on that side
    // (or the start or end), keeping the cursor's record current.
    void fillTowards(bool forward, bool toEnd);
    // Before an apply's stored changes are accepted: remembers the keys of the new
    // records the server stored.
    void noteStoredInserts(const QSet<qint64> &refused);

    // --- editing (ClientDataSetEditing.cpp) ---
    void checkBrowseMode();
    void postDetails();
    void cancelDetails();
    void startInsert(bool atCursor);
    void leaveEditState();
    quint32 newLogSeq();
    // The current record of a root set that browses it with nothing pending; throws
    // AppError otherwise.
    Record *storedCurrentRecord() const;
};

// The shared error texts.
namespace dserr {
QString closedDataset();
QString fieldNotFound(const QString &name);
} // namespace dserr

// The column of the store's field `name` (case ignored); throws AppError when it has none.
int requireStoreColumn(const RecordStore &store, const QString &name);
