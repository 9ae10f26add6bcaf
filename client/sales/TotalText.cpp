#include "TotalText.h"

namespace TotalText {

QString of(const QVariant &sum)
{
    if (!sum.isValid() || sum.isNull())
        return QString();
    bool ok = false;
    const double value = sum.toDouble(&ok);
    return ok ? QString::number(value, 'g', 15) : sum.toString();
}

} // namespace TotalText
