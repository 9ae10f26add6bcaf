#pragma once
// Mapping between PostgreSQL's types (by OID, text format) and our field types.
//
// bool -> Boolean; int2/int4/int8/oid -> Integer; float4/float8/numeric -> Float;
// char/varchar/text/name -> String with the declared length of varchar(n)/char(n);
// date/time/timestamp(tz) -> DateTime; bytea -> Blob; anything else -> String.
#include "FieldDef.h"

#include <QByteArray>
#include <QVariant>
#include <optional>

using PgOid = unsigned int;

FieldType pgFieldType(PgOid type);
// Declared characters of a char(n)/varchar(n) column from its type modifier, else 0.
int pgFieldSize(PgOid type, int modifier);

// A cell in text format as the field type asks (see SqliteTypes.h for the forms).
// A text that does not parse comes back as text rather than altered.
QVariant pgCellValue(const char *text, int length, PgOid type, FieldType fieldType);

// The text form of a parameter value; nullopt for NULL. bool gives
// true/false, a double its shortest exact decimal form, bytes "\x" + hex, dates ISO
// 8601. Throws DatabaseError for a value type that has no SQL form.
std::optional<QByteArray> pgParamText(const QVariant &value, const QString &name);
