/*
 * Builds the sales query per goods item and the lines of text describing its conditions. The two
 * functions skip blank codes by the same test, so a change to one belongs in the other.
 */
#include "GoodsSummaryQuery.h"

#include "ChflCode.h"
#include "DateText.h"

namespace GoodsSummaryQuery {

SqlCommand summary(const Conditions &c)
{
    DateText::checkRange(c.from, c.to);
    SqlCommand command{QStringLiteral("select chid, chname, ggxh, jldw, sum(quantity1) as sl, sum(money1) as je, "
                                      "count(distinct xsdid) as fps from xsdview where rq>=:rq1"),
                       {Param{QStringLiteral("rq1"), DateText::of(c.from)}}};
    command.andWhere(QStringLiteral("rq<=:rq2"), QStringLiteral("rq2"), DateText::of(c.to));
    if (!c.chflid.trimmed().isEmpty()) {
        // For the top-level code "01" the query accepts goods classified "01" itself or any code
        // whose first three characters are "01-". The length 3 in substr relies on top-level codes
        // having two characters.
        if (ChflCode::levelOf(c.chflid) == ChflCode::Level::Top) {
            // Goods stand under lowest-level classifications: "01" takes in "01-...".
            command.andWhere(QStringLiteral("chid in (select chid from ch where chflid=:chflid or "
                                            "substr(chflid, 1, 3)=:chfltop)"),
                             QStringLiteral("chflid"), c.chflid);
            // The condition has two markers but andWhere takes one name and value, so the second
            // is appended by hand.
            command.params.append(Param{QStringLiteral("chfltop"), c.chflid.trimmed() + QLatin1Char('-')});
        } else {
            command.andWhere(QStringLiteral("chid in (select chid from ch where chflid=:chflid)"),
                             QStringLiteral("chflid"), c.chflid);
        }
    }
    if (!c.chid.trimmed().isEmpty())
        command.andWhere(QStringLiteral("chid=:chid"), QStringLiteral("chid"), c.chid);
    // Follows the last andWhere, since conditions cannot come after the grouping.
    command.text += QStringLiteral(" group by chid, chname, ggxh, jldw order by chid");
    return command;
}

QStringList describe(const Conditions &c)
{
    QStringList lines{QStringLiteral("业务日期：%1 至 %2").arg(DateText::of(c.from), DateText::of(c.to))};
    if (!c.chflid.trimmed().isEmpty())
        lines << QStringLiteral("存货分类：%1").arg(c.chflid);
    if (!c.chid.trimmed().isEmpty())
        lines << QStringLiteral("存货编号：%1").arg(c.chid);
    return lines;
}

} // namespace GoodsSummaryQuery
