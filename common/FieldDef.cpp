/*
 * Converts field definitions to and from a CBOR array of maps, with one table giving the type
 * names for both directions. Writing and reading both call themselves for the rows of a nested
 * field. The reader insists on a name and a known type, but falls back to defaults for size and
 * required.
 */
#include "FieldDef.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <algorithm>

namespace {
struct TypeName {
    FieldType type;
    const char *name;
};
// A FieldType without a row here would be written as "string", and its name would be refused on
// reading.
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "string"},     {FieldType::Integer, "integer"}, {FieldType::Float, "float"},
    {FieldType::Boolean, "boolean"},   {FieldType::DateTime, "datetime"}, {FieldType::Blob, "blob"},
    {FieldType::Nested, "nested"},
};
} // namespace

QString fieldTypeName(FieldType type)
{
    for (const auto &entry : kTypeNames)
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    return QStringLiteral("string");
}

std::optional<FieldType> fieldTypeFromName(QStringView name)
{
    for (const auto &entry : kTypeNames)
        if (name == QLatin1StringView(entry.name))
            return entry.type;
    return std::nullopt;
}

void writeFieldDefs(QCborStreamWriter &writer, const QList<FieldDef> &defs)
{
    writer.startArray(defs.size());
    for (const FieldDef &def : defs) {
        const bool nested = def.type == FieldType::Nested;
        // The pair count is announced before the pairs, so it must match the appends below: four,
        // plus "fields" when nested.
        writer.startMap(nested ? 5 : 4);
        writer.append(QLatin1StringView("name"));
        writer.append(def.name);
        writer.append(QLatin1StringView("type"));
        writer.append(fieldTypeName(def.type));
        writer.append(QLatin1StringView("size"));
        // A negative size goes out as 0; cast directly, -1 would become a huge unsigned number.
        writer.append(quint64(qMax(0, def.size)));
        writer.append(QLatin1StringView("required"));
        writer.append(def.required);
        if (nested) {
            writer.append(QLatin1StringView("fields"));
            writeFieldDefs(writer, def.fields);
        }
        writer.endMap();
    }
    writer.endArray();
}

QList<FieldDef> fieldDefsFromCbor(const QCborValue &value)
{
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("协议错误：字段定义不是数组"));
    QList<FieldDef> defs;
    for (const QCborValue &entry : value.toArray()) {
        // For an entry that is not a map this gives an empty map, so the lookups are harmless and
        // the check below refuses it.
        const QCborMap map = entry.toMap();
        const QCborValue name = map.value(QLatin1StringView("name"));
        const QCborValue typeName = map.value(QLatin1StringView("type"));
        if (!entry.isMap() || !name.isString() || !typeName.isString())
            throw ProtocolError(QStringLiteral("协议错误：字段定义缺少名称或类型"));
        const auto type = fieldTypeFromName(typeName.toString());
        if (!type)
            throw ProtocolError(QStringLiteral("协议错误：未知的字段类型 %1").arg(typeName.toString()));
        FieldDef def;
        def.name = name.toString();
        def.type = *type;
        const qint64 size = map.value(QLatin1StringView("size")).toInteger(0);
        // Clamped before narrowing to int: -5 becomes 0, and 5000000000 becomes 1073741824.
        def.size = int(std::clamp<qint64>(size, 0, qint64(1) << 30));
        def.required = map.value(QLatin1StringView("required")).toBool(false);
        // A nested field without "fields" is refused, since the undefined value is not an array;
        // an empty array passes.
        if (def.type == FieldType::Nested)
            def.fields = fieldDefsFromCbor(map.value(QLatin1StringView("fields")));
        defs.append(def);
    }
    return defs;
}
