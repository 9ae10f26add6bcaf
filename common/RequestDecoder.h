#pragma once
// A request payload as the server reads it (docs/protocol.md).
#include "Delta.h"
#include "Error.h"
#include "Packet.h"
#include "Params.h"

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <QVariantList>
#include <optional>

// A text a request may carry, kept as it came, so each operation asks for it in its
// own way and is refused only for what it reads.
struct RequestText {
    enum class Kind : quint8 { Absent, Null, Text, Other };
    Kind kind = Kind::Absent;
    QString text;

    static RequestText from(const QCborValue &value);
    // The text; throws ProtocolError naming `key` for anything else.
    QString required(const char *key) const;
    // The text, none when absent or null; throws ProtocolError naming `key` otherwise.
    QString optional(const char *key) const;
    // The text, none for anything that is not text.
    QString orEmpty() const { return kind == Kind::Text ? text : QString(); }
};

// A value decoded with its request, or the refusal it earned, raised only when an
// operation reads it.
template <class T>
struct Decoded {
    std::optional<T> value;
    QString refusal;
    const T &get() const
    {
        if (!value)
            throw ProtocolError(refusal);
        return *value;
    }
};

// One request, decoded once into what the operations read; keys no request uses are
// not kept. The change log is read apart from the rest because it can be large.
struct Request {
    Request() = default;
    // A request built by hand (tests) is typed as a payload's map is.
    Request(const QCborMap &map);

    RequestText op;
    std::optional<qint64> version; // when an integer
    RequestText progId;
    RequestText classId;
    RequestText provider;
    RequestText commandText;
    Decoded<ParamList> params;
    bool noParams = false;           // params absent, null or an empty list
    std::optional<qint64> maxErrors; // when an integer
    RequestText method;
    RequestText action;              // audit: "audit" or "unaudit"
    Decoded<QVariantList> args;      // none when absent or null
    Decoded<Delta> delta;
    bool hasPacket = false;          // a getRecords for one packet of rows
    Decoded<PacketSpec> packet;
};

// Counts checked while a request is read, before anything is kept, so the memory and
// time a request costs grow with its size only. The change log has limits of its own.
struct RequestLimits {
    int maxKeys = 64;          // entries of the request map
    int maxDepth = 8;          // nesting of a value
    int maxNestedKeys = 16;    // entries of a map inside a value (a parameter has two)
    qint64 maxItems = 100000;  // values in the request outside its change log
};

// One request payload, typed; keys no request uses are skipped unread.
// Throws ProtocolError unless the payload is exactly one well-formed CBOR map with
// nothing after it, or when it exceeds the limits.
Request decodeRequest(const QByteArray &payload, const RequestLimits &limits = {});
