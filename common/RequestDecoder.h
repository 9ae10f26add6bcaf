#pragma once
// A request payload as the server reads it (docs/protocol.md).
#include "Delta.h"

#include <QByteArray>
#include <QCborMap>
#include <optional>

// One request: its map, and its change log, read apart from the map because it can
// be large. A map built by hand may carry the change log inside instead.
struct Request {
    Request(QCborMap map = {}) : map(std::move(map)) {}
    QCborMap map;
    std::optional<Delta> delta;
};

// One request payload as a map. Throws ProtocolError unless the payload is exactly one
// well-formed CBOR map with nothing after it.
Request decodeRequest(const QByteArray &payload);
