/*
 * Builds the per-salesperson statement and its report lines. Both functions apply the same blank
 * test to the code, so the printed lines name a salesperson exactly when the statement filters by
 * one.
 */
#include "SalespersonSummaryQuery.h"

#include "DateText.h"

namespace SalespersonSummaryQuery {

SqlCommand summary(const QDate &from, const QDate &to, const QString &ywyid)
{
    DateText::checkRange(from, to);
    SqlCommand command{QStringLiteral("select ywyid, ywyname, count(distinct xsdid) as fps, count(distinct khid) as khs, "
                                      "sum(quantity1) as sl, sum(money1) as je from xsdview where rq>=:rq1"),
                       {Param{QStringLiteral("rq1"), DateText::of(from)}}};
    command.andWhere(QStringLiteral("rq<=:rq2"), QStringLiteral("rq2"), DateText::of(to));
    if (!ywyid.trimmed().isEmpty())
        command.andWhere(QStringLiteral("ywyid=:ywyid"), QStringLiteral("ywyid"), ywyid);
    // Has to come after the last andWhere, because conditions are appended to the where clause at
    // the end of the text.
    command.text += QStringLiteral(" group by ywyid, ywyname order by ywyid");
    return command;
}

QStringList describe(const QDate &from, const QDate &to, const QString &ywyid)
{
    QStringList lines{QStringLiteral("业务日期：%1 至 %2").arg(DateText::of(from), DateText::of(to))};
    if (!ywyid.trimmed().isEmpty())
        lines << QStringLiteral("业务员编号：%1").arg(ywyid);
    return lines;
}

} // namespace SalespersonSummaryQuery
