/*
 * Builds the grouped sales query and the lines of text that state its conditions. Both functions
 * leave out khid under the same blank test, so the description matches the filter. Both end dates
 * are included.
 */
#include "CustomerSummaryQuery.h"

#include "DateText.h"

namespace CustomerSummaryQuery {

SqlCommand summary(const QDate &from, const QDate &to, const QString &khid)
{
    SqlCommand command{QStringLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je from xsdview "
                                      "where rq>=:rq1"),
                       {Param{QStringLiteral("rq1"), DateText::of(from)}}};
    command.andWhere(QStringLiteral("rq<=:rq2"), QStringLiteral("rq2"), DateText::of(to));
    if (!khid.trimmed().isEmpty())
        command.andWhere(QStringLiteral("khid=:khid"), QStringLiteral("khid"), khid);
    // Grouping is appended last because SQL wants it after every condition.
    command.text += QStringLiteral(" group by khname,chname");
    return command;
}

QStringList describe(const QDate &from, const QDate &to, const QString &khid)
{
    QStringList lines{QStringLiteral("业务日期：%1 至 %2").arg(DateText::of(from), DateText::of(to))};
    if (!khid.trimmed().isEmpty())
        lines << QStringLiteral("客户编号：%1").arg(khid);
    return lines;
}

} // namespace CustomerSummaryQuery
