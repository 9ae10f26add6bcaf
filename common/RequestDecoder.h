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

// Counts checked while a request is read, before anything is kept, so the memory and
// time a request costs grow with its size only. The change log has limits of its own.
struct RequestLimits {
    int maxKeys = 64;          // entries of the request map
    int maxDepth = 8;          // nesting of a value
    int maxNestedKeys = 16;    // entries of a map inside a value (a parameter has two)
    qint64 maxItems = 100000;  // values in the request outside its change log
};

// One request payload as a map of the keys requests use; other keys are skipped.
// Throws ProtocolError unless the payload is exactly one well-formed CBOR map with
// nothing after it, or when it exceeds the limits.
Request decodeRequest(const QByteArray &payload, const RequestLimits &limits = {});
