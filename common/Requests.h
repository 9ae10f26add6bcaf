#pragma once
// The request payloads of docs/protocol.md, as a client sends them. Every client
// (the data layer, quenby-cli through it, the benchmarks, tests) builds requests here.
#include "Delta.h"
#include "Packet.h"
#include "Params.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace requests {
QByteArray hello(const QString &progId, const QString &classId, int version);
// An empty commandText runs the provider's current statement.
QByteArray getRecords(const QString &provider, const QString &commandText, const ParamList &params);
// One packet of the rows that the command text (or the current statement) selects.
QByteArray getPacket(const QString &provider, const QString &commandText, const ParamList &params,
                     const PacketSpec &packet);
QByteArray execute(const QString &provider, const QString &commandText, const ParamList &params);
// The change log is encoded straight into the payload, with no QCborValue tree of it.
QByteArray applyUpdates(const QString &provider, const Delta &delta, int maxErrors);
QByteArray providerNames();
QByteArray getParams(const QString &provider);
QByteArray call(const QString &method, const QVariantList &args);
// "audit" or "unaudit" of the one invoice the change log lists as shown.
QByteArray audit(const QString &action, const Delta &delta);
} // namespace requests
