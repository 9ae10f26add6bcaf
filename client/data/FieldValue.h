#pragma once
// Conversions between a field's type and the values and texts that reach it.
#include "FieldDef.h"

#include <QString>
#include <QVariant>

namespace fieldvalue {
// Converts to the QVariant type that stands for the field type (QString, qint64,
// double, bool, QDateTime, QByteArray); an invalid QVariant or "" stays null.
// Throws AppError ("“abc”不是有效的整数") when it cannot; a text that is no finite
// number is no float either.
QVariant convert(const QVariant &value, FieldType type);
// The text form a control shows: null is "", booleans "True"/"False", doubles in
// the shortest exact form in fixed notation (never "1e+17"), date-times as ISO 8601.
QString toText(const QVariant &value, FieldType type);
QString typeLabel(FieldType type);
} // namespace fieldvalue
