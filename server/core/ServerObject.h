#pragma once
// The server object `test`: one per client connection, holding the eleven queries
// and ten providers over that connection's own database. Not thread-safe: one
// connection's requests run on its own thread, one at a time.
#include "Database.h"
#include "Delta.h"
#include "Packet.h"
#include "Params.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

class SaveBatcher;

class ServerObject {
public:
    explicit ServerObject(Database &db);
    ~ServerObject();

    QStringList providerNames() const;

    // Receives each answer payload of a fetch (one CBOR map, not yet framed): the first
    // with "ok", "fields", "rows", "more"; continuations with "rows", "more".
    using FrameSink = std::function<void(const QByteArray &payload)>;

    // Runs the provider's current statement (an empty commandText keeps it; a non-empty
    // one replaces it for this provider first) and streams every row. Throws AppError
    // for an unknown provider, an empty statement or a statement the database refuses;
    // an error after the first payload is thrown as well (the caller sends it as the
    // next answer frame).
    void fetch(const QString &provider, const QString &commandText, const ParamList &params,
               const FrameSink &sink);
    // The same for one packet of those rows (Packet.h): the key must be a column of
    // the statement's rows, else AppError.
    void fetchPacket(const QString &provider, const QString &commandText, const ParamList &params,
                     const PacketSpec &packet, const FrameSink &sink);

    // Runs a statement that returns no rows; returns rows affected.
    qint64 execute(const QString &provider, const QString &commandText, const ParamList &params);

    // From now on saves go through `saves` (shared with other connections, which must
    // outlive this object) rather than this connection's own transactions.
    void commitSavesThrough(SaveBatcher *saves);

    // Writes a change log in one transaction (rules in docs/protocol.md).
    ApplyResult apply(const QString &provider, const Delta &delta, int maxErrors);

    // The operator who logged in and the client's address: what the change history
    // names for every change this object's requests make, wherever they are written.
    void setChangeAuthor(const QString &operatorName, const QString &clientAddress);

    // Markers of the provider's current statement, with null values.
    ParamList params(const QString &provider) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
