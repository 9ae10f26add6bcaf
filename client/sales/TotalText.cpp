#include "TotalText.h"

#include "ClientDataSet.h"
#include "Field.h"

namespace TotalText {

QString of(const QVariant &sum)
{
    if (!sum.isValid() || sum.isNull())
        return QString();
    bool ok = false;
    const double value = sum.toDouble(&ok);
    return ok ? QString::number(value, 'g', 15) : sum.toString();
}

QVariant columnSum(const ClientDataSet &rows, const QString &fieldName)
{
    const Field *field = rows.findField(fieldName);
    if (!field)
        return {};
    double sum = 0;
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
