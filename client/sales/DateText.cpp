/*
 * Formats dates as year-month-day text and supplies one fixed start date.
 */
#include "DateText.h"

namespace DateText {

QString of(const QDate &date)
{
    return date.toString(u"yyyy-MM-dd");
}

QDate pickerStart()
{
    return QDate(2002, 12, 31);
}

} // namespace DateText
