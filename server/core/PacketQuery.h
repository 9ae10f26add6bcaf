#pragma once
// The statement that reads one packet of another statement's rows: the rows next to
// a key the client already holds, in key order, at most the packet's size. Nothing
// is kept between packets; each is a query of its own.
#include "Database.h"
#include "Packet.h"

#include <QString>

struct PacketQuery {
    QString text;
    ParamList params; // the statement's own parameters and the bounds
};

// `inner` is the statement whose rows are paged; `keyColumn` is the result column
// (as the database names it) that orders them. The bounds go in as bound parameters
// and the size as a number, so what the client sends never becomes statement text
// beyond the statement it could have run itself.
PacketQuery packetQuery(const QString &inner, const ParamList &params, const QString &keyColumn,
                        const PacketSpec &packet);
