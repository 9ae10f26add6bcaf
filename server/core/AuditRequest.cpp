/*
 * Flips the audited mark of one invoice once the operator's right and the invoice's stored state
 * have been checked. run() first tests the shape of the request and turns its field names into
 * column lists that keep the request's order, so an index into such a list also finds the value in
 * oldValues. With the Auditing switch on and a transaction open, it then matches header and lines
 * against the stored rows, applies the audit rules, updates the header and reads it back for the
 * answer. Each refusal is thrown before the commit is reached.
 */
#include "AuditRequest.h"
#include "ChangeSql.h"

#include <QHash>

namespace audit {
namespace {

const QStringList kHeaderColumns{QStringLiteral("xsdid"),  QStringLiteral("rq"),       QStringLiteral("khid"),
                                 QStringLiteral("khname"), QStringLiteral("ywyid"),    QStringLiteral("ywyname"),
                                 QStringLiteral("username"), QStringLiteral("shrname"), QStringLiteral("ischeck")};
// Besides limiting what a request may name, this list stands in as the column set when a request
// carries no line fields and no lines.
const QStringList kLineColumns{QStringLiteral("xsdid"), QStringLiteral("chid"),      QStringLiteral("chname"),
                               QStringLiteral("ggxh"),  QStringLiteral("jldw"),      QStringLiteral("quantity1"),
                               QStringLiteral("price1"), QStringLiteral("money1")};

// The fields named as the invoice tables' columns are, lower case; throws for any
// other name, so that nothing from outside becomes part of a statement.
QStringList columnsOf(const QStringList &fields, const QStringList &known, const QStringList &required)
{
    QStringList columns;
    for (const QString &field : fields) {
        const QString column = field.toLower();
        // A repeated name is refused too, compared after lowering: "XSDID" followed by "xsdid"
        // throws at the second, so indexOf() on the result is unambiguous.
        if (!known.contains(column) || columns.contains(column))
            throw AppError(QStringLiteral("审核请求的字段“%1”不是销售单的字段").arg(field));
        columns.append(column);
    }
    for (const QString &column : required)
        if (!columns.contains(column))
            throw AppError(QStringLiteral("审核请求缺少字段“%1”").arg(column));
    return columns;
}

// Binds value i under the old marker for position i, so the values must stand in the order of the
// columns the statement was built from.
ParamList fetchedValues(const QVariantList &values)
{
    ParamList params;
    for (qsizetype i = 0; i < values.size(); ++i)
        params.append({changesql::oldMarker(i), values[i]});
    return params;
}

qint64 countOf(Database &db, const QString &sql, const ParamList &params)
{
    auto statement = db.prepare(sql);
    statement->bind(params);
    return statement->next() ? statement->int64(0) : 0;
}

// One text per value, type included, so that equal lines group together.
QString lineKey(const QVariantList &values)
{
    // Every value starts with \x01 and its type id, so an integer 5 and the text "5" give
    // different keys, and a null differs from an empty text.
    QString key;
    for (const QVariant &value : values)
        key += value.isNull() ? QStringLiteral("\x01N") : QStringLiteral("\x01") + QString::number(value.typeId()) + u':' + value.toString();
    return key;
}

// The stored lines of the invoice are exactly the listed ones, duplicates counted.
bool linesAsShown(Database &db, const QStringList &columns, const QList<DeltaChange> &lines, const QVariant &xsdid)
{
    // The total has to agree first: the loop below looks only for listed lines and would not
    // notice an additional stored one.
    if (countOf(db, changesql::countByKey(QStringLiteral("xsdzb"), QStringLiteral("xsdid")), {{QStringLiteral("v"), xsdid}})
        != lines.size())
        return false;
    QHash<QString, qint64> listed;
    // Points into the caller's lines, which outlive this map; of several equal lines any one will
    // do for binding.
    QHash<QString, const QVariantList *> sample;
    for (const DeltaChange &line : lines) {
        const QString key = lineKey(line.oldValues);
        ++listed[key];
        sample.insert(key, &line.oldValues);
    }
    // A listed line of another invoice is not one of this invoice's lines.
    const qsizetype link = columns.indexOf(QStringLiteral("xsdid"));
    const QString matching = changesql::countMatching(db.dialect(), QStringLiteral("xsdzb"), columns);
    // Each distinct line must be stored as often as it is listed. For a list A, A, B the total is
    // 3, A must count 2 and B 1; stored lines A, B, B pass the total but fail on A.
    for (auto it = listed.cbegin(); it != listed.cend(); ++it) {
        const QVariantList &values = *sample.value(it.key());
        if (link >= 0 && values[link] != xsdid)
            return false;
        if (countOf(db, matching, fetchedValues(values)) != it.value())
            return false;
    }
    return true;
}

// Reads a flag whether it arrives as text or as another type: null, blank, "0", "false" and "f"
// are false, ignoring case and outer spaces, and other text is true.
bool truthy(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return !text.isEmpty() && text != u"0" && text != u"false" && text != u"f";
    }
    return value.toBool();
}

// The Auditing switch for the audit's own transaction only.
class AuditingScope {
public:
    explicit AuditingScope(Database &db) : m_db(db) { m_db.setChangeRule(ChangeRule::Auditing, true); }
    ~AuditingScope()
    {
        // Runs during unwinding as well, when a refusal leaves run(); an exception escaping from a
        // destructor would end the process.
        try {
            m_db.setChangeRule(ChangeRule::Auditing, false);
        } catch (...) {
        }
    }
    AuditingScope(const AuditingScope &) = delete;
    AuditingScope &operator=(const AuditingScope &) = delete;

private:
    Database &m_db;
};

} // namespace

Outcome run(Database &db, const QString &operatorName, Action action, const Delta &invoice, const Settings &settings)
{
    if (invoice.changes.size() != 1 || invoice.changes.first().kind != DeltaChange::Kind::Unchanged)
        throw AppError(QStringLiteral("审核请求须恰好带一张单据，且不带任何修改"));
    const DeltaChange &header = invoice.changes.first();
    const QStringList columns = columnsOf(invoice.fields, kHeaderColumns,
                                          {QStringLiteral("xsdid"), QStringLiteral("username"), QStringLiteral("shrname"),
                                           QStringLiteral("ischeck")});
    // An invoice shown without lines may leave out the line fields altogether; otherwise their
    // names are checked like those of the header, though none is mandatory.
    const QStringList lineColumns = invoice.detailFields.isEmpty() && header.details.isEmpty()
                                        ? QStringList()
                                        : columnsOf(invoice.detailFields, kLineColumns, {});
    for (const DeltaChange &line : header.details)
        if (line.kind != DeltaChange::Kind::Unchanged)
            throw AppError(QStringLiteral("审核请求中的明细行不能带修改"));

    // The right as stored now: a right taken away since the login counts at once.
    {
        auto right = db.prepare(QStringLiteral("SELECT canaudit FROM user1 WHERE username = :u"));
        right->bind({{QStringLiteral("u"), operatorName}});
        // An operator without a row gets the same refusal as one whose flag is off.
        if (!right->next() || !truthy(right->value(0)))
            throw Refused(QString::fromUtf8(kNoRight), false);
    }

    const QVariant xsdid = header.oldValues[columns.indexOf(QStringLiteral("xsdid"))];
    // Declared before the transaction and therefore destroyed after it, so the switch stays on
    // until the transaction object is gone.
    AuditingScope auditing(db);
    Transaction transaction(db);
    const ParamList fetched = fetchedValues(header.oldValues);
    // Borrows the match condition from the counting statement: section() keeps everything after
    // the first " WHERE ". This depends on countMatching() writing that word in capitals with a
    // single space on either side.
    auto stored = db.prepare(QStringLiteral("SELECT ischeck, username FROM xsdtb WHERE ")
                             + changesql::countMatching(db.dialect(), QStringLiteral("xsdtb"), columns)
                                   .section(QStringLiteral(" WHERE "), 1));
    stored->bind(fetched);
    if (!stored->next())
        throw Refused(QString::fromUtf8(kChangedSinceShown), true);
    const bool audited = truthy(stored->value(0));
    const QString issuer = stored->value(1).toString();
    stored.reset();
    if (!linesAsShown(db, lineColumns.isEmpty() ? kLineColumns : lineColumns, header.details, xsdid))
        throw Refused(QString::fromUtf8(kChangedSinceShown), true);
    // The stored ischeck has already matched the fetched one here, so this refusal means the
    // client itself showed the invoice as audited. If someone else audited it meanwhile, the
    // header match above fails first and the answer is a conflict.
    if (action == Action::Audit && audited)
        throw Refused(QString::fromUtf8(kAlreadyAudited), false);
    if (action == Action::Unaudit && !audited)
        throw Refused(QString::fromUtf8(kNotAudited), false);
    // The issuer is taken from the stored row and compared exactly, case included. Taking an audit
    // back is not bound by this rule.
    if (action == Action::Audit && !settings.ownInvoices && issuer == operatorName)
        throw Refused(QString::fromUtf8(kSamePerson), false);

    // Located again by every fetched value: on a database where writers go side by
    // side, a change committed since the read above makes this hit nothing.
    const qsizetype checkIndex = columns.indexOf(QStringLiteral("ischeck"));
    const qsizetype auditorIndex = columns.indexOf(QStringLiteral("shrname"));
    ParamList params = fetched;
    params.append({changesql::newMarker(checkIndex), action == Action::Audit});
    // Un-auditing binds a null, which clears the auditor's name. The old markers in the same list
    // still carry the fetched ischeck and shrname for locating the row.
    params.append({changesql::newMarker(auditorIndex), action == Action::Audit ? QVariant(operatorName) : QVariant()});
    if (db.execute(changesql::update(db.dialect(), QStringLiteral("xsdtb"), columns, {checkIndex, auditorIndex}), params) != 1)
        throw Refused(QString::fromUtf8(kChangedSinceShown), true);

    Outcome outcome;
    {
        // Looks up by xsdid alone, because the fetched values no longer describe the row after the
        // update. Reading before the commit reports what was really stored and still lets a
        // missing row refuse the request.
        auto now = db.prepare(QStringLiteral("SELECT ischeck, shrname FROM xsdtb WHERE xsdid = :x"));
        now->bind({{QStringLiteral("x"), xsdid}});
        if (!now->next())
            throw Refused(QString::fromUtf8(kChangedSinceShown), true);
        outcome.ischeck = truthy(now->value(0));
        outcome.shrname = now->isNull(1) ? QVariant() : now->value(1);
    }
    transaction.commit();
    return outcome;
}

} // namespace audit
