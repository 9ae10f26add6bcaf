#pragma once
// Conversions between a field's type and the values and texts that reach it.
#include "FieldDef.h"

#include <QString>
#include <QVariant>

namespace fieldvalue {
// Converts to the QVariant type that stands for the field type (QString, qint64,
// double, bool, QDateTime, QByteArray); an invalid QVariant or "" stays null.
// Throws AppError ("'abc' is not a valid integer value") when it cannot.
QVariant convert(const QVariant &value, FieldType type);
// The text form a control shows: null is "", booleans "True"/"False", doubles in
// the shortest exact form, date-times as ISO 8601.
QString toText(const QVariant &value, FieldType type);
QString typeLabel(FieldType type);
} // namespace fieldvalue
