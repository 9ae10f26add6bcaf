/*
 * Turns the entries of a query dialog into SQL commands and into lines of text for a report.
 * conditions() builds the filter with its parameters once; totals() and list() each put their own
 * select in front of it, so both work on the same rows. Their selects already contain a where, and
 * the filter text is appended directly, so it has to bring its own leading "and".
 */
#include "SalesListQuery.h"

#include "DateText.h"
#include "Error.h"

#include <cmath>

namespace SalesListQuery {
namespace {

// An empty entry adds no condition. The text is not trimmed, so blanks count as an entry.
void textCondition(SqlCommand &command, const QString &text, const QString &comparison, const QString &marker)
{
    if (!text.isEmpty())
        command.andWhere(comparison, marker, text);
}

void numberCondition(SqlCommand &command, const QString &text, const QString &caption, const QString &comparison,
                     const QString &marker)
{
    // Blanks alone are not empty here either: numberEntry trims them, finds no number and throws.
    if (!text.isEmpty())
        command.andWhere(comparison, marker, numberEntry(text, caption));
}

} // namespace

double numberEntry(const QString &text, const QString &caption)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw AppError(QStringLiteral("%1条件“%2”不是数字，请输入数字（例如 2.5）。").arg(caption, text));
    return value;
}

SqlCommand conditions(const SalesListEntries &e)
{
    SqlCommand command;
    textCondition(command, e.username, QStringLiteral("username=:username"), QStringLiteral("username"));
    // The date range always applies and includes both ends. list() searches for these two
    // comparisons by their exact text, so a change here must be made there too.
    command.andWhere(QStringLiteral("rq>=:rq1"), QStringLiteral("rq1"), DateText::of(e.from));
    command.andWhere(QStringLiteral("rq<=:rq2"), QStringLiteral("rq2"), DateText::of(e.to));
    // Either end of a range may be empty, which leaves that side open.
    textCondition(command, e.xsdidFrom, QStringLiteral("xsdid>=:xsdid1"), QStringLiteral("xsdid1"));
    textCondition(command, e.xsdidTo, QStringLiteral("xsdid<=:xsdid2"), QStringLiteral("xsdid2"));
    textCondition(command, e.khid, QStringLiteral("khid=:khid"), QStringLiteral("khid"));
    textCondition(command, e.ywyid, QStringLiteral("ywyid=:ywyid"), QStringLiteral("ywyid"));
    textCondition(command, e.chid, QStringLiteral("chid=:chid"), QStringLiteral("chid"));
    const QString quantity = QStringLiteral("数量");
    const QString money = QStringLiteral("金额");
    numberCondition(command, e.quantityFrom, quantity, QStringLiteral("quantity1>=:sl1"), QStringLiteral("sl1"));
    numberCondition(command, e.quantityTo, quantity, QStringLiteral("quantity1<=:sl2"), QStringLiteral("sl2"));
    numberCondition(command, e.moneyFrom, money, QStringLiteral("money1>=:je1"), QStringLiteral("je1"));
    numberCondition(command, e.moneyTo, money, QStringLiteral("money1<=:je2"), QStringLiteral("je2"));
    return command;
}

SqlCommand totals(const SqlCommand &conditions)
{
    // A sum without group by returns one row even when no line matches, with null in both fields.
    // ResultFetch::totals reads them by the names sl and je.
    return SqlCommand{
        QStringLiteral("select sum(quantity1) as sl, sum(money1) as je  from  xsdview where xsdid<> ' '")
            + conditions.text,
        conditions.params};
}

SqlCommand list(const SqlCommand &conditions)
{
    // The list is read in packets by date: written as expressions, the date range
    // leaves the date index to the packet's own bound, which SQLite would otherwise
    // pass over for the range and scan from its start for every packet.
    QString text = conditions.text;
    // If the search text is not found, replace changes nothing and gives no sign. The markers keep
    // their names, so the parameters still fit.
    text.replace(QStringLiteral("rq>=:rq1"), QStringLiteral("rq||''>=:rq1"));
    text.replace(QStringLiteral("rq<=:rq2"), QStringLiteral("rq||''<=:rq2"));
    return SqlCommand{QStringLiteral("select * from xsdview where xsdid<> ' '") + text, conditions.params};
}

QStringList describe(const SalesListEntries &e)
{
    QStringList lines;
    lines << QStringLiteral("业务日期：%1 至 %2").arg(DateText::of(e.from), DateText::of(e.to));
    // A range with one end shows an ellipsis for the other: a quantity from 5 gives "数量：5 至 …".
    auto range = [&lines](const QString &caption, const QString &low, const QString &high) {
        if (low.isEmpty() && high.isEmpty())
            return;
        // The arg() overload with several strings fills all places in one pass, so an entry that
        // itself contains "%2" is printed as typed.
        lines << QStringLiteral("%1：%2 至 %3").arg(caption, low.isEmpty() ? QStringLiteral("…") : low,
                                                    high.isEmpty() ? QStringLiteral("…") : high);
    };
    auto single = [&lines](const QString &caption, const QString &value) {
        if (!value.isEmpty())
            lines << QStringLiteral("%1：%2").arg(caption, value);
    };
    range(QStringLiteral("发票号"), e.xsdidFrom, e.xsdidTo);
    single(QStringLiteral("客户编码"), e.khid);
    single(QStringLiteral("制单人"), e.username);
    range(QStringLiteral("数量"), e.quantityFrom, e.quantityTo);
    single(QStringLiteral("存货编码"), e.chid);
    single(QStringLiteral("业务员编码"), e.ywyid);
    range(QStringLiteral("金额"), e.moneyFrom, e.moneyTo);
    return lines;
}

} // namespace SalesListQuery
