#include "Delta.h"
#include "Cell.h"
#include "DeltaReading.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSet>

using namespace deltaread;

namespace deltaread {
int kindIndex(const QString &kind)
{
    for (int i = 0; i < 4; ++i)
        if (kind == QLatin1StringView(kKindNames[i]))
            return i;
    return -1;
}

[[noreturn]] void throwValueCount()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录的取值个数与字段个数不符"));
}

[[noreturn]] void throwNotChangeList()
{
    throw ProtocolError(QStringLiteral("协议错误：变更列表不是数组"));
}

[[noreturn]] void throwNotChangeMap()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录不是映射"));
}

[[noreturn]] void throwMissingId()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录缺少编号"));
}

[[noreturn]] void throwDuplicateId()
{
    throw ProtocolError(QStringLiteral("协议错误：变更记录编号重复"));
}

[[noreturn]] void throwUnknownKind(const QString &kind)
{
    throw ProtocolError(QStringLiteral("协议错误：未知的变更类型 %1").arg(kind));
}

[[noreturn]] void throwNestedDetails()
{
    throw ProtocolError(QStringLiteral("协议错误：明细变更不能再嵌套"));
}

[[noreturn]] void throwTooLarge()
{
    throw ProtocolError(QStringLiteral("协议错误：变更日志过大（超过 %1 条变更和取值）").arg(kMaxDeltaItems));
}

[[noreturn]] void throwNotDeltaMap()
{
    throw ProtocolError(QStringLiteral("协议错误：变更日志不是映射"));
}

QStringList namesFromCbor(const QCborValue &value)
{
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        throwNamesNotArray();
    QStringList names;
    for (const QCborValue &name : value.toArray()) {
        if (!name.isString())
            throwNameNotText();
        names.append(name.toString());
    }
    return names;
}

void throwNamesNotArray()
{
    throw ProtocolError(QStringLiteral("协议错误：字段名列表不是数组"));
}

void throwNameNotText()
{
    throw ProtocolError(QStringLiteral("协议错误：字段名不是文本"));
}
} // namespace deltaread

namespace {
QLatin1StringView key(const char *name)
{
    return QLatin1StringView(name);
}

QCborArray valuesToCbor(const QVariantList &values)
{
    QCborArray array;
    for (const QVariant &v : values)
        array.append(cellToCbor(v));
    return array;
}

QVariantList valuesFromCbor(const QCborValue &value, qsizetype expected)
{
    if (!value.isArray() || value.toArray().size() != expected)
        throwValueCount();
    QVariantList values;
    values.reserve(expected);
    for (const QCborValue &cell : value.toArray())
        values.append(cellFromCbor(cell));
    return values;
}

QCborArray changesToCbor(const QList<DeltaChange> &changes)
{
    QCborArray array;
    for (const DeltaChange &change : changes) {
        QCborMap map;
        map.insert(key("id"), change.id);
        map.insert(key("kind"), QString::fromLatin1(kKindNames[int(change.kind)]));
        if (change.kind != DeltaChange::Kind::Insert)
            map.insert(key("old"), valuesToCbor(change.oldValues));
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            map.insert(key("new"), valuesToCbor(change.newValues));
        if (!change.details.isEmpty())
            map.insert(key("details"), changesToCbor(change.details));
        array.append(map);
    }
    return array;
}

QList<DeltaChange> changesFromCbor(const QCborValue &value, qsizetype fieldCount, qsizetype detailCount,
                                   bool allowDetails, QSet<qint64> &ids)
{
    if (!value.isArray())
        throwNotChangeList();
    QList<DeltaChange> changes;
    for (const QCborValue &entry : value.toArray()) {
        if (!entry.isMap())
            throwNotChangeMap();
        const QCborMap map = entry.toMap();
        DeltaChange change;
        const QCborValue id = map.value(key("id"));
        if (!id.isInteger() || id.toInteger() < 0)
            throwMissingId();
        change.id = id.toInteger();
        if (ids.contains(change.id))
            throwDuplicateId();
        ids.insert(change.id);
        const QString kind = map.value(key("kind")).toString();
        const int k = kindIndex(kind);
        if (k < 0)
            throwUnknownKind(kind);
        change.kind = DeltaChange::Kind(k);
        if (change.kind != DeltaChange::Kind::Insert)
            change.oldValues = valuesFromCbor(map.value(key("old")), fieldCount);
        if (change.kind == DeltaChange::Kind::Insert || change.kind == DeltaChange::Kind::Modify)
            change.newValues = valuesFromCbor(map.value(key("new")), fieldCount);
        const QCborValue details = map.value(key("details"));
        if (!details.isUndefined()) {
            if (!allowDetails)
                throwNestedDetails();
            change.details = changesFromCbor(details, detailCount, 0, false, ids);
        }
        changes.append(change);
    }
    return changes;
}
} // namespace

bool operator==(const DeltaChange &a, const DeltaChange &b)
{
    return a.id == b.id && a.kind == b.kind && a.oldValues == b.oldValues && a.newValues == b.newValues
        && a.details == b.details;
}

QCborValue deltaToCbor(const Delta &delta)
{
    QCborMap map;
    map.insert(key("fields"), QCborArray::fromStringList(delta.fields));
    if (!delta.detailField.isEmpty()) {
        map.insert(key("detailField"), delta.detailField);
        map.insert(key("detailFields"), QCborArray::fromStringList(delta.detailFields));
    }
    map.insert(key("changes"), changesToCbor(delta.changes));
    return map;
}

Delta deltaFromCbor(const QCborValue &value)
{
    if (!value.isMap())
        throwNotDeltaMap();
    const QCborMap map = value.toMap();
    Delta delta;
    delta.fields = namesFromCbor(map.value(key("fields")));
    delta.detailField = map.value(key("detailField")).toString();
    delta.detailFields = namesFromCbor(map.value(key("detailFields")));
    QSet<qint64> ids;
    delta.changes = changesFromCbor(map.value(key("changes")), delta.fields.size(), delta.detailFields.size(),
                                    !delta.detailField.isEmpty(), ids);
    return delta;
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
    result.committed = map.value(key("committed")).toBool(true);
    for (const QCborValue &entry : map.value(key("errors")).toArray()) {
        const QCborMap e = entry.toMap();
        result.errors.append({e.value(key("id")).toInteger(), e.value(key("message")).toString()});
    }
    return result;
}
