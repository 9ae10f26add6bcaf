#pragma once
// A quantity or amount total as the totals labels show it: at most 15 significant
// digits, so that binary rounding noise of a sum (53.900000000000006) never shows,
// in the fixed notation of the grid's cells at every size (never "1e+17"); empty
// for null (no line matched).
#include <QString>
#include <QVariant>

class ClientDataSet;

namespace TotalText {
QString of(const QVariant &sum);
// The sum of a numeric field over the visible records; null when none has a value
// (or the set has no such field).
QVariant columnSum(const ClientDataSet &rows, const QString &fieldName);
}
