/*
 * Compares changes and converts an ApplyResult to and from a CBOR map. The reading side demands
 * only the error count and fills in defaults for other missing keys, so the two conversions must
 * agree on key names and defaults.
 */
#include "Delta.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace {
QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}
} // namespace

bool operator==(const DeltaChange &a, const DeltaChange &b)
{
    // Compares listsLines() rather than linesListed: with one line in details the flag makes no
    // difference, but with none it separates an empty list from no list.
    return a.id == b.id && a.kind == b.kind && a.oldValues == b.oldValues && a.newValues == b.newValues
        && a.details == b.details && a.listsLines() == b.listsLines();
}

QCborValue applyResultToCbor(const ApplyResult &result)
{
    QCborMap map;
    map.insert(key("ok"), true);
    map.insert(key("errorCount"), result.errorCount);
    map.insert(key("committed"), result.committed);
    QCborArray errors;
    for (const auto &failure : result.errors) {
        QCborMap entry;
        entry.insert(key("id"), failure.id);
        entry.insert(key("message"), failure.message);
        // Written only when true; the reader takes a missing key as false.
        if (failure.conflict)
            entry.insert(key("conflict"), true);
        errors.append(entry);
    }
    map.insert(key("errors"), errors);
    return map;
}

ApplyResult applyResultFromCbor(const QCborValue &value)
{
    const QCborMap map = value.toMap();
    const QCborValue count = map.value(key("errorCount"));
    if (!value.isMap() || !count.isInteger() || count.toInteger() < 0)
        throw ProtocolError(QStringLiteral("协议错误：提交结果缺少错误数"));
    ApplyResult result;
    result.errorCount = int(count.toInteger());
    // An answer without this key counts as committed.
    result.committed = map.value(key("committed")).toBool(true);
    for (const QCborValue &entry : map.value(key("errors")).toArray()) {
        const QCborMap e = entry.toMap();
        result.errors.append({e.value(key("id")).toInteger(), e.value(key("message")).toString(),
                              e.value(key("conflict")).toBool(false)});
    }
    return result;
}
