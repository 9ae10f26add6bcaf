/*
 * Works out which codes in an invoice change are not stored and puts them into one sentence for
 * the operator. For each entry of the reference tables, writtenCode picks the code a change
 * writes, collect drops nulls and codes already reported, and stored asks the database.
 * missingCodes runs this over the header and then over its detail lines, grouping the results by
 * kind.
 */
#include "InvoiceReferences.h"

#include <memory>

namespace invoicerefs {
namespace {

struct Reference {
    const char *column;    // in the invoice's table
    const char *table;     // where the code must be stored
    const char *keyColumn; // the code's column there
    QString kind;          // what the operator calls it
};

const Reference kHeaderReferences[] = {
    {"khid", "kh", "khid", QStringLiteral("客户")},
    {"ywyid", "ywy", "ywyid", QStringLiteral("业务员")},
};
const Reference kLineReferences[] = {
    {"chid", "ch", "chid", QStringLiteral("存货")},
};

// The code a change writes into `column`, or a null value when it writes none.
QVariant writtenCode(const QStringList &columns, const DeltaChange &change, const char *column)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < columns.size() && at < 0; ++i)
        if (columns[i].compare(QLatin1StringView(column), Qt::CaseInsensitive) == 0)
            at = i;
    // A column absent from the list, or a value list too short to reach it, counts as nothing
    // written.
    if (at < 0 || at >= change.newValues.size())
        return {};
    const QVariant code = change.newValues.at(at);
    // An unchanged code in a modify is skipped; when oldValues is too short to compare, the code
    // counts as written.
    if (change.kind == DeltaChange::Kind::Modify && at < change.oldValues.size()
        && change.oldValues.at(at) == code)
        return {};
    if (change.kind != DeltaChange::Kind::Insert && change.kind != DeltaChange::Kind::Modify)
        return {};
    return code;
}

bool stored(Database &db, const Reference &reference, const QVariant &code)
{
    // Table and column names come from the constant tables above and go into the text; the code is
    // bound, so the database's own comparison decides whether it matches.
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = :code")
                            .arg(QLatin1StringView(reference.table), QLatin1StringView(reference.keyColumn));
    std::unique_ptr<Statement> statement = db.prepare(sql);
    statement->bind({{QStringLiteral("code"), code}});
    return statement->next();
}

void collect(Database &db, const Reference &reference, const QVariant &code, QStringList &missing)
{
    // The repeat check comes before the query: for lines G07, G08, G07 with both codes missing,
    // two queries run and each code is listed once.
    if (code.isNull() || missing.contains(code.toString()))
        return;
    if (!stored(db, reference, code))
        missing.append(code.toString());
}

} // namespace

QString missingCodes(Database &db, const QStringList &headerColumns, const QStringList &lineColumns,
                     const DeltaChange &header)
{
    QStringList parts;
    for (const Reference &reference : kHeaderReferences) {
        QStringList missing;
        collect(db, reference, writtenCode(headerColumns, header, reference.column), missing);
        if (!missing.isEmpty())
            parts.append(reference.kind + u' ' + missing.join(QStringLiteral("、")));
    }
    for (const Reference &reference : kLineReferences) {
        QStringList missing;
        for (const DeltaChange &line : header.details)
            collect(db, reference, writtenCode(lineColumns, line, reference.column), missing);
        if (!missing.isEmpty())
            parts.append(reference.kind + u' ' + missing.join(QStringLiteral("、")));
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("以下编号在服务器上不存在（可能已被其他用户删除），销售单未保存：%1")
        .arg(parts.join(QStringLiteral("；")));
}

} // namespace invoicerefs
