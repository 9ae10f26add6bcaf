#pragma once
// An in-memory table of records fetched from one server provider, with a cursor,
// the states inactive/browse/edit/insert, a local filter and ordering, and a change
// log that ApplyUpdates sends back.
//
// Contract in brief (details on each function):
// - Only records visible after the filter (field='value') count: record count and
//   number, navigation, delete, find by key, valueAt. They are ordered by
//   IndexFieldNames (stable; fetch order otherwise).
// - A nested detail (setDataSetField) shows the lines of its master's current record
//   (also of a new master record not yet posted); its changes go into the master's
//   change log, under that master record, as soon as the line is posted. Cancelling a
//   new master record drops its lines; cancelling a master edit keeps line changes
//   (cancelUpdates drops everything).
// - Moving the cursor posts a record being edited; a new record nobody filled in is
//   dropped instead. Editing an empty set starts a new record.
// - Not thread-safe: one thread uses a dataset and its connection.
// - Failures raise AppError: "Field '%s' not found", "Cannot perform this operation
//   on a closed dataset", "<caption>不能为空" (a required field without a value, named
//   by its caption: "销售发票号不能为空"), "Must apply updates before
//   refreshing data", "Dataset not in edit or insert mode", or the server's message.
#include "Delta.h"
#include "Field.h"
#include "FieldDef.h"
#include "Params.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class SocketConnection;

enum class DataSetState { Inactive, Browse, Edit, Insert };

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    // Identifies a record for as long as the dataset stays open; 0 is no record.
    using Bookmark = quint64;

    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // --- settings (all survive close) ---
    QString providerName() const;
    void setProviderName(const QString &name);
    SocketConnection *remoteServer() const;
    void setRemoteServer(SocketConnection *connection);

    QString commandText() const;
    // Stores the text for the next open, refresh or execute and rebuilds params()
    // from its ":name" markers; a parameter whose name remains keeps its value.
    void setCommandText(const QString &text);
    ParamList &params();
    const ParamList &params() const;
    // Throws AppError "Parameter 'x' not found".
    Param &paramByName(const QString &name);
    void setParam(const QString &name, const QVariant &value);

    QString filter() const;
    // Only the form field='value' (or empty). A malformed expression or unknown
    // field raises AppError once the filter applies to an open dataset.
    void setFilter(const QString &expression);
    bool filtered() const;
    void setFiltered(bool on);
    QString indexFieldNames() const;
    void setIndexFieldNames(const QString &fieldName);

    // Fetching in packets: with a packet size above 0 and a key field (a field whose
    // values tell the rows apart), open() and refresh() fetch the first `rows` rows
    // in key order, and moving past the rows held (next, prior, last, a grid's
    // fetchMore) fetches the packet next to them; "last" reads the final packet from
    // the end without what lies between. Records fetched keep their bookmarks while
    // others arrive; record counts and numbers count the rows held. The view is in
    // key order (IndexFieldNames is not applied). Only while closed (the key also
    // while open with every row); 0 or less: every row at once (the default). A
    // nested detail follows its master.
    int packetRecords() const;
    void setPacketRecords(int rows);
    QString packetKey() const;
    void setPacketKey(const QString &fieldName);
    // The key orders the rows but several may share a value (the lines of one
    // date): a packet then holds the rows of each of its keys whole; the rows of the
    // key at its far end are fetched again alone. Only while closed.
    bool packetKeyRepeats() const;
    void setPacketKeyRepeats(bool on);

    // Makes this dataset the nested detail of master's field nestedFieldName.
    void setDataSetField(ClientDataSet *master, const QString &nestedFieldName);
    ClientDataSet *masterDataSet() const;
    QString dataSetFieldName() const;

    // Declares a persistent field; once any is declared, exactly the declared fields
    // in declared order are exposed, and opening checks each against the packet
    // (missing, other type or other size fails the open).
    Field *addPersistentField(const FieldDef &def, const QString &componentName);
    Field *persistentField(const QString &componentName) const;

    // --- open and close ---
    bool active() const;
    void setActive(bool on);
    // Fetches every record (connecting first if needed). A nested detail opens its
    // master first. The cursor is on the first visible record.
    void open();
    // Drops every record and unapplied change; closes nested details too.
    void close();
    DataSetState state() const;

    // --- fields ---
    int fieldCount() const;
    Field *field(int index) const;
    Field *fieldByName(const QString &name) const; // throws "Field 'x' not found"
    Field *findField(const QString &name) const;   // nullptr when missing
    QList<FieldDef> fieldDefs() const;

    // --- visible records and cursor ---
    int recordCount() const;
    int recNo() const; // 1-based among visible records; 0 when there is none
    void setRecNo(int recNo);
    void first();
    void prior();
    void next();
    void last();
    bool bof() const;
    bool eof() const;
    bool isEmpty() const;

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    // Throws AppError when the record is gone or not visible.
    void gotoBookmark(Bookmark bookmark);
    // Moves to the first visible record whose IndexFieldNames field equals the value.
    bool findKey(const QVariantList &keyValues);
    // Moves to the first visible record whose field equals the value.
    bool locate(const QString &fieldName, const QVariant &value);

    // For grids: any visible row without moving the cursor. The row being edited
    // shows its edit buffer; while inserting, the new row is part of the rows.
    int visibleRowCount() const;
    int currentRow() const; // 0-based, -1 when none
    QVariant valueAt(int visibleRow, int fieldIndex) const;
    void moveTo(int visibleRow);

    // --- editing ---
    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();

    // --- server ---
    // Posts first; returns the number of refused changes, which stay in the log.
    int applyUpdates(int maxErrors);
    // The server's word on one refused change of the last applyUpdates.
    struct Refusal {
        QString message;
        // The change met a row that someone else changed or deleted since the fetch.
        bool conflict = false;
    };
    // The refusals of the last applyUpdates of this set (its master's for a detail),
    // in the server's order; empty when it stored everything.
    QList<Refusal> lastRefusals() const;
    // Drops every pending change; records return to their fetched state.
    void cancelUpdates();
    // Number of records with pending changes in this set's log (the master's for a
    // detail), lines counted separately.
    int changeCount() const;
    // The current record as stored, with the lines it was fetched with, as the
    // delta of a request that acts on the record as shown (an audit): one unchanged
    // change. A root set browsing a record without pending changes only; AppError
    // otherwise.
    Delta currentAsShown() const;
    // Takes values that a request of its own (an audit) stored in the current
    // record's row as the record's stored values: shown at once, no pending change.
    // Same conditions as currentAsShown.
    void takeStoredValues(const QList<std::pair<QString, QVariant>> &values);
    // Fetches again with the same command text and parameters; refused while changes
    // are pending. In packet mode it starts again from the first packet.
    void refresh();
    // In packet mode: fetches again from the record whose key is keyValue (or the
    // next one in key order), which becomes current. Otherwise a refresh that then
    // locates the key's record (by the packet key, when one is set).
    void refreshAt(const QVariant &keyValue);
    // Every row of the result is held (always true outside packet mode).
    bool allFetched() const;
    // Whether a record (held or still on the server) lies before / after the current
    // one, for navigators.
    bool hasRowsBefore() const;
    bool hasRowsAfter() const;
    // For reading a result straight through (export, print): in packet mode, drops
    // every row held and holds the packet after the last of them instead, cursor on
    // its first row. Returns false, holding what it held, when no row follows (always
    // outside packet mode).
    bool nextPacketOnly();
    // For grids: fetches the packet after the last visible record; returns the rows
    // it added to the end (0 when everything is held or the set is not browsing).
    int fetchMore();
    // Runs commandText as a statement without records; the dataset is not touched.
    // Returns the rows affected.
    qint64 execute();

    // Heap bytes the fetched records and pending changes occupy.
    quint64 allocatedBytes() const;

    // Writers of text that controls hold but have not yet stored (through their
    // DataSource). They are called directly before a post and before a move that posts,
    // so an error one raises stops the post and reaches its caller without crossing a
    // signal. Returns an id for removePendingTextWriter.
    int addPendingTextWriter(std::function<void()> writer);
    void removePendingTextWriter(int id);

    // Internal record access used by Field (current record or edit buffer).
    QVariant currentValue(int fieldIndex) const;
    // The current record's value as fetched or as last stored, before any pending
    // change; null for a record not stored yet.
    QVariant originalValue(int fieldIndex) const;
    void setCurrentValue(int fieldIndex, const QVariant &value);

signals:
    // Records refetched, filter or order changed, opened or closed, a record
    // inserted or deleted, an insert cancelled: views should reset.
    void dataSetChanged();
    // A value of the current record changed (-1: all of them).
    void recordChanged(int fieldIndex);
    void cursorMoved();
    void stateChanged(DataSetState state);
    // Before a post, or before a move that posts: controls write pending text now.
    void updateRecordRequested();
    void beforePost();
    void afterPost();
    void afterOpen();
    void afterClose();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    friend struct Impl;
};
