/*
 * Sums a dataset column in double precision and turns such a sum into label text; a null QVariant
 * stands for no value in both steps, as distinct from a total of zero.
 */
#include "TotalText.h"

#include "ClientDataSet.h"
#include "Field.h"
#include "FieldValue.h"

namespace TotalText {

QString of(const QVariant &sum)
{
    if (!sum.isValid() || sum.isNull())
        return QString();
    bool ok = false;
    const double value = sum.toDouble(&ok);
    if (!ok)
        return sum.toString();
    // 15 significant digits, then the cells' own fixed notation.
    const double rounded = QString::number(value, 'g', 15).toDouble();
    return fieldvalue::toText(rounded, FieldType::Float);
}

QVariant columnSum(const ClientDataSet &rows, const QString &fieldName)
{
    const Field *field = rows.findField(fieldName);
    if (!field)
        return {};
    double sum = 0;
    // Tells a column of nulls, which gives null, from values that cancel out, such as 5 and -5,
    // which give 0.
    bool any = false;
    for (int row = 0; row < rows.visibleRowCount(); ++row) {
        const QVariant value = rows.valueAt(row, field->index());
        if (value.isValid() && !value.isNull()) {
            sum += value.toDouble();
            any = true;
        }
    }
    return any ? QVariant(sum) : QVariant();
}
} // namespace TotalText
