#pragma once
// What the operator calls each column of the sales database, as the windows label
// it ("xsdid" is "销售发票号"). Messages about a field name it so, never by its
// column name.
#include <QString>

namespace FieldCaptions {
// The caption of a column name (any case); the name itself when it has none.
QString of(const QString &fieldName);
} // namespace FieldCaptions
