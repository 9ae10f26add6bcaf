/*
 * Builds the query for the change history, and the words that describe it, from one set of
 * conditions. select() adds a clause with a named parameter for each condition that is set, and
 * describe() states the conditions as lines for the operator. An empty condition leaves its column
 * unfiltered. tables() pairs table names with captions, and describe() takes its table line from
 * there.
 */
#include "HistoryQuery.h"

#include "DateText.h"

namespace HistoryQuery {

QString provider()
{
    return QStringLiteral("DataSetProviderhz");
}

SqlCommand select(const Conditions &c)
{
    // An open-ended range has nothing to compare, so only a range with both ends is checked.
    if (!c.from.isNull() && !c.to.isNull())
        DateText::checkRange(c.from, c.to);
    // Every column of the view, quoted: "at" and "before" are words of SQL.
    QStringList names;
    for (const char *field : {"seq", "at", "username", "address", "tablename", "rowkey", "xsdid", "action", "field",
                              "before", "after"})
        names.append(QStringLiteral("\"%1\"").arg(QString::fromLatin1(field)));
    // The time is 'yyyy-MM-dd HH:mm:ss' text: a day's changes sort from its date on
    // and before the next day's date.
    SqlCommand command{QStringLiteral("select %1 from vhistory where 1=1").arg(names.join(QStringLiteral(", "))), {}};
    if (!c.from.isNull())
        command.andWhere(QStringLiteral("\"at\">=:atfrom"), QStringLiteral("atfrom"), DateText::of(c.from));
    // With an end date of 2024-05-31 the bound is "2024-06-01", so "2024-05-31 23:59:59" still
    // falls inside. Comparing with <= against "2024-05-31" would lose that whole day, as the
    // longer text sorts after its own prefix.
    if (!c.to.isNull())
        command.andWhere(QStringLiteral("\"at\"<:atbefore"), QStringLiteral("atbefore"), DateText::of(c.to.addDays(1)));
    if (!c.username.isEmpty())
        command.andWhere(QStringLiteral("username=:username"), QStringLiteral("username"), c.username);
    if (!c.xsdid.isEmpty())
        command.andWhere(QStringLiteral("xsdid=:xsdid"), QStringLiteral("xsdid"), c.xsdid);
    if (!c.tablename.isEmpty())
        command.andWhere(QStringLiteral("tablename=:tablename"), QStringLiteral("tablename"), c.tablename);
    // Must stay last: a condition appended after the ordering would be invalid SQL.
    command.text += QStringLiteral(" order by seq");
    return command;
}

QStringList describe(const Conditions &c)
{
    QStringList lines;
    if (!c.from.isNull() || !c.to.isNull())
        lines << QStringLiteral("修改日期：%1 至 %2")
                     .arg(c.from.isNull() ? QStringLiteral("（不限）") : DateText::of(c.from),
                          c.to.isNull() ? QStringLiteral("（不限）") : DateText::of(c.to));
    if (!c.username.isEmpty())
        lines << QStringLiteral("操作员：%1").arg(c.username);
    if (!c.xsdid.isEmpty())
        lines << QStringLiteral("销售发票号：%1").arg(c.xsdid);
    // A table name missing from tables() still filters in select() but gets no line here.
    for (const auto &[table, caption] : tables())
        if (table == c.tablename)
            lines << QStringLiteral("表：%1").arg(caption);
    return lines;
}

QList<Column> columns()
{
    // seq and xsdid are selected as well but have no entry here.
    return {{"at", "时间"},          {"username", "操作员"}, {"address", "地址"},
            {"tablename", "表"},      {"rowkey", "关键字"},   {"action", "操作"},
            {"field", "字段"},        {"before", "修改前"},   {"after", "修改后"}};
}

// The first of each pair is compared with the tablename condition, so it has to match the text in
// the view's tablename column.
QList<std::pair<QString, QString>> tables()
{
    return {{QStringLiteral("xsdtb"), QStringLiteral("销售单表头")}, {QStringLiteral("xsdzb"), QStringLiteral("销售单明细")},
            {QStringLiteral("kh"), QStringLiteral("客户档案")},      {QStringLiteral("ch"), QStringLiteral("存货档案")},
            {QStringLiteral("chfl"), QStringLiteral("存货分类档案")}, {QStringLiteral("ywy"), QStringLiteral("业务员档案")}};
}

} // namespace HistoryQuery
