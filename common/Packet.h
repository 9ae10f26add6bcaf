#pragma once
// One packet of a fetch: at most `size` rows of a result (or whole keys), ordered by
// one key column that tells its rows apart (or groups them), starting after (or at) a key already seen, or ending
// before one. A dataset that fetches in packets asks for the rows next to those it
// holds; the server keeps nothing between packets.
#include <QString>
#include <QVariant>

class QCborValue;

struct PacketSpec {
    int size = 0;        // rows at most, 1..kMaxPacketRows
    QString keyField;    // a column of the result whose values tell its rows apart
    QVariant lower;      // invalid: no lower bound
    bool lowerInclusive = false; // rows whose key >= lower (else > lower)
    QVariant upper;      // invalid: no upper bound; rows whose key < upper
    bool upperInclusive = false; // rows whose key <= upper (with lower = upper: one key)
    // The rows nearest the upper bound (or the end) rather than the lower one; the
    // answer still lists them in key order.
    bool backward = false;
    // Keys may repeat: the packet ends on a whole key. Past `size` rows it goes on
    // while the key stays that of its `size`-th row (going back: of its first row),
    // so it may hold more than `size` rows; fewer still means no more.
    bool wholeKeys = false;
    bool operator==(const PacketSpec &) const = default;
};

inline constexpr int kMaxPacketRows = 100000;

QCborValue packetToCbor(const PacketSpec &packet);
// Throws ProtocolError on a malformed map, a size outside 1..kMaxPacketRows or an
// empty key field.
PacketSpec packetFromCbor(const QCborValue &value);
