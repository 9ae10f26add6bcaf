#pragma once
// Field definitions as they travel in a data packet: name, type, declared size
// (characters, 0 when the column declares none), required, and for a nested field
// the definitions of its own rows.
#include <QList>
#include <QString>
#include <optional>

class QCborStreamWriter;
class QCborValue;

enum class FieldType : quint8 { String, Integer, Float, Boolean, DateTime, Blob, Nested };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;
    bool required = false;
    QList<FieldDef> fields; // only for FieldType::Nested

    bool operator==(const FieldDef &) const = default;
};

QString fieldTypeName(FieldType type);
std::optional<FieldType> fieldTypeFromName(QStringView name);

// Writes the array of definitions. Throws nothing.
void writeFieldDefs(QCborStreamWriter &writer, const QList<FieldDef> &defs);
// Reads an array of definitions; throws ProtocolError on any malformed entry.
QList<FieldDef> fieldDefsFromCbor(const QCborValue &value);
