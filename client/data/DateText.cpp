/*
 * Writes dates as text that sorts in calendar order and refuses a range that ends before it
 * starts.
 */
#include "DateText.h"

#include "Error.h"

namespace DateText {

QString of(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QDate pickerStart()
{
    return QDate(2002, 12, 31);
}

void checkRange(const QDate &from, const QDate &to)
{
    if (from > to)
        throw AppError(QStringLiteral("开始日期 %1 晚于结束日期 %2，请改正业务日期的范围。").arg(of(from), of(to)));
}

} // namespace DateText
