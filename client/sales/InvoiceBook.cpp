#include "InvoiceBook.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "Field.h"
#include "Tdm.h"

namespace {

const QString NumberField = QStringLiteral("xsdid");
// Invoices the window holds after opening: one packet, whatever the number stored.
constexpr int HeaderPacket = 50;
const QString StoredLinesOfOne = QStringLiteral("select * from xsdzb where xsdid=:xsdid");

bool editing(const ClientDataSet *set)
{
    return set->state() == DataSetState::Edit || set->state() == DataSetState::Insert;
}

bool conflicted(const ClientDataSet *set)
{
    for (const ClientDataSet::Refusal &refusal : set->lastRefusals())
        if (refusal.conflict)
            return true;
    return false;
}

QString firstRefusal(const ClientDataSet *set)
{
    const QList<ClientDataSet::Refusal> refusals = set->lastRefusals();
    return refusals.isEmpty() ? QString() : refusals.first().message;
}

// Fetched again unless another window holds changes in it; opened when closed.
void reread(ClientDataSet *set)
{
    if (!set->active())
        set->setActive(true);
    else if (set->state() == DataSetState::Browse && set->changeCount() == 0)
        set->refresh();
}

using Values = QList<std::pair<QString, QVariant>>;

// Every field of the current record but the nested one; with `changedOnly`, only those
// whose value differs from the fetched one.
Values valuesOf(const ClientDataSet *set, bool changedOnly)
{
    Values values;
    for (int i = 0; i < set->fieldCount(); ++i) {
        Field *field = set->field(i);
        if (field->dataType() == FieldType::Nested)
            continue;
        if (!changedOnly || field->value() != set->originalValue(i))
            values.append({field->fieldName(), field->value()});
    }
    return values;
}

void writeValues(ClientDataSet *set, const Values &values)
{
    for (const auto &[name, value] : values)
        set->fieldByName(name)->setValue(value);
}

const std::pair<const char *, const char *> HeaderCaptions[] = {
    {"xsdid", "销售发票号"}, {"rq", "开票日期"},   {"khid", "客户编号"},
    {"khname", "客户名称"},  {"ywyid", "业务员编号"}, {"ywyname", "业务员名称"},
};

} // namespace

InvoiceBook::InvoiceBook()
    : m_query(std::make_unique<ClientDataSet>())
{
    // The general-purpose provider: it has no statement of its own that another
    // window could rely on, so the window's look-ups disturb nobody.
    m_query->setObjectName(QStringLiteral("InvoiceLookups"));
    m_query->setProviderName(QStringLiteral("DataSetProviderhz"));
    m_query->setRemoteServer(dm->SocketConnection1);
}

InvoiceBook::~InvoiceBook()
{
    if (dm)
        dm->claims().release(this);
}

void InvoiceBook::open()
{
    dm->claims().claim(this, neededDataSets());
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    // The provider's own query, a packet of headers with their lines at a time, in
    // invoice number order: the window costs the same however many are stored. (A
    // set another window holds open keeps its rows; it is found by number too.)
    if (!headers->active())
        headers->setPacketRecords(HeaderPacket);
    headers->setPacketKey(NumberField);
    headers->setActive(true);
    dm->ClientDataSetxsdzb->setActive(true);
    // Customers, salespersons and goods are not opened here: the code checks and the
    // look-ups read them through sets of their own, so an editor that shows them keeps
    // its rows, filter and pending record while this window opens and closes.
    readStoredLines(dm->ClientDataSetxsdtbxsdid->asString());
    // The uniqueness set is fetched with its one-row query when a new invoice is saved.
    headers->first();
}

void InvoiceBook::readStoredLines(const QString &number)
{
    ClientDataSet *stored = dm->ClientDataSetxsdzb2;
    stored->setActive(false);
    stored->setCommandText(QString());
    stored->setCommandText(StoredLinesOfOne);
    stored->setParam(NumberField, number);
    stored->setActive(true);
}

void InvoiceBook::reopenClosed()
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    if (!headers->active()) {
        open();
        return;
    }
    dm->ClientDataSetxsdzb->setActive(true);
    headers->refresh();
    readStoredLines(dm->ClientDataSetxsdtbxsdid->asString());
}

QList<ClientDataSet *> InvoiceBook::neededDataSets()
{
    return {dm->ClientDataSetxsdtb, dm->ClientDataSetxsdzb, dm->ClientDataSetxsdzb2, dm->ClientDataSetxsdtb2};
}

void InvoiceBook::close()
{
    // Another open window may keep the sets open: nothing typed here stays behind.
    cancelAll();
    dm->claims().release(this);
}

void InvoiceBook::beginNew(const QString &operatorName, const QDate &today)
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    if (!headers->active())
        headers->setActive(true);
    headers->insert();
    dm->ClientDataSetxsdtbusername->setAsString(operatorName);
    dm->ClientDataSetxsdtbrq->setAsString(today.toString(QStringLiteral("yyyy-MM-dd")));
}

bool InvoiceBook::hasHeaders() const
{
    const ClientDataSet *headers = dm->ClientDataSetxsdtb;
    return headers->active() && !headers->isEmpty();
}

InvoiceBook::EditRefusal InvoiceBook::editRefusal() const
{
    if (!hasHeaders())
        return EditRefusal::NoRecords;
    // An empty flag counts as not audited.
    if (!dm->ClientDataSetxsdtbischeck->isNull() && dm->ClientDataSetxsdtbischeck->asBoolean())
        return EditRefusal::Audited;
    return EditRefusal::None;
}

void InvoiceBook::beginEdit()
{
    dm->ClientDataSetxsdtb->edit();
}

bool InvoiceBook::numberTaken(const QString &number)
{
    ClientDataSet *unique = dm->ClientDataSetxsdtb2;
    unique->setActive(false);
    unique->setCommandText(QString());
    unique->setCommandText(QStringLiteral("select * from xsdtb where xsdid=:xsdid"));
    unique->setParam(QStringLiteral("xsdid"), number);
    unique->setActive(true);
    return !unique->isEmpty();
}

void InvoiceBook::stampLinesWithHeaderNumber()
{
    ClientDataSet *lines = dm->ClientDataSetxsdzb;
    if (!lines->active() || lines->isEmpty())
        return;
    const QVariant number = dm->ClientDataSetxsdtbxsdid->value();
    const ClientDataSet::Bookmark current = lines->bookmark();
    Field *lineNumber = lines->fieldByName(NumberField);
    // Lines are read where they lie and the cursor goes only to one that needs the
    // number: every move repaints the grid, and nearly always no line needs it. A post
    // may move or hide the line it stamped, so the row it held is read again; no more
    // stamps than lines, whatever the set does with them.
    const int count = lines->visibleRowCount();
    int stamps = 0;
    for (int row = 0; row < lines->visibleRowCount() && stamps < count; ++row) {
        if (lines->valueAt(row, lineNumber->index()) == number)
            continue;
        lines->moveTo(row);
        lines->edit();
        lineNumber->setValue(number);
        lines->post();
        ++stamps;
        --row;
    }
    if (stamps > 0 && lines->bookmarkValid(current))
        lines->gotoBookmark(current);
}

InvoiceBook::SaveResult InvoiceBook::save(bool isNew, const QString &newNumber)
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    if (isNew && numberTaken(newNumber))
        return {SaveOutcome::NumberTaken, 0};
    // Moving the lines posts one still being edited; then the header.
    if (dm->ClientDataSetxsdzb->active())
        dm->ClientDataSetxsdzb->first();
    if (editing(headers))
        headers->post();
    stampLinesWithHeaderNumber();
    // Header and lines stored together or not at all: an invoice is never half
    // stored, and a refused one keeps every change pending.
    const int refused = headers->applyUpdates(0);
    if (refused == 0)
        return {SaveOutcome::Saved, 0, {}};
    const bool conflict = conflicted(headers);
    const QString reason = firstRefusal(headers);
    // The header stays open for corrections (a new number, say) or for "放弃".
    if (!editing(headers) && !headers->isEmpty())
        headers->edit();
    if (isNew && numberTaken(newNumber))
        return {SaveOutcome::NumberTaken, refused, reason};
    return {conflict ? SaveOutcome::Conflict : SaveOutcome::Refused, refused, reason};
}

void InvoiceBook::cancelAll()
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    if (!headers->active())
        return;
    if (dm->ClientDataSetxsdzb->active() && editing(dm->ClientDataSetxsdzb))
        dm->ClientDataSetxsdzb->cancel();
    if (editing(headers))
        headers->cancel();
    headers->cancelUpdates();
}

InvoiceBook::DeleteResult InvoiceBook::deleteCurrent()
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    DeleteResult result;
    result.number = dm->ClientDataSetxsdtbxsdid->asString();
    // The change log lists the lines shown (an empty list for an invoice shown without
    // lines), and the server deletes only that invoice.
    headers->deleteRecord();
    try {
        // The provider deletes the invoice's stored lines in the same transaction.
        result.refused = headers->applyUpdates(0);
    } catch (...) {
        headers->cancelUpdates();
        throw;
    }
    if (result.refused == 0)
        return result;
    result.conflict = conflicted(headers);
    result.reason = firstRefusal(headers);
    headers->cancelUpdates();
    // What is stored now, on the invoice the operator tried to delete.
    headers->refreshAt(result.number);
    return result;
}

AuditAnswer InvoiceBook::audit(InvoiceAudit::Action action)
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    const QString number = dm->ClientDataSetxsdtbxsdid->asString();
    const AuditAnswer answer = InvoiceAudit::run(*headers, action);
    if (answer.conflict)
        headers->refreshAt(number);
    return answer;
}

void InvoiceBook::rereadMasterData()
{
    for (ClientDataSet *set : {dm->ClientDataSetkh, dm->ClientDataSetywy, dm->ClientDataSetch})
        reread(set);
}

void InvoiceBook::rereadGoods()
{
    reread(dm->ClientDataSetch);
}

std::optional<QStringList> InvoiceBook::storedInvoice(const QString &number)
{
    m_query->setActive(false);
    m_query->setCommandText(QString());
    m_query->setCommandText(QStringLiteral("select * from xsdtb where xsdid=:code"));
    m_query->setParam(QStringLiteral("code"), number);
    m_query->setActive(true);
    if (m_query->isEmpty()) {
        m_query->setActive(false);
        return std::nullopt;
    }
    QStringList text;
    for (const auto &[field, caption] : HeaderCaptions)
        text.append(QStringLiteral("%1：%2").arg(QString::fromUtf8(caption),
                                               m_query->fieldByName(QString::fromLatin1(field))->asString()));
    m_query->setActive(false);
    m_query->setCommandText(QString());
    m_query->setCommandText(QStringLiteral("select chid, chname, quantity1, price1, money1 from xsdzb where xsdid=:code"));
    m_query->setParam(QStringLiteral("code"), number);
    m_query->setActive(true);
    for (m_query->first(); !m_query->eof(); m_query->next())
        text.append(QStringLiteral("明细：%1 %2  数量 %3  单价 %4  金额 %5")
                        .arg(m_query->field(0)->asString(), m_query->field(1)->asString(), m_query->field(2)->asString(),
                             m_query->field(3)->asString(), m_query->field(4)->asString()));
    m_query->setActive(false);
    return text;
}

bool InvoiceBook::rebaseOnStored(const QString &number)
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    ClientDataSet *lines = dm->ClientDataSetxsdzb;
    if (lines->active() && editing(lines))
        lines->post();
    const bool isNew = headers->state() == DataSetState::Insert;
    const Values header = valuesOf(headers, !isNew);
    const Values allHeader = valuesOf(headers, false);
    QList<Values> typedLines;
    if (lines->active())
        for (lines->first(); !lines->eof(); lines->next())
            typedLines.append(valuesOf(lines, false));

    cancelAll();
    headers->refreshAt(number);
    const bool found = headers->locate(NumberField, number);
    if (found) {
        headers->edit();
        writeValues(headers, header);
        while (lines->recordCount() > 0) {
            lines->first();
            lines->deleteRecord();
        }
    } else {
        headers->insert();
        writeValues(headers, allHeader);
    }
    for (const Values &line : typedLines) {
        lines->append();
        writeValues(lines, line);
        lines->post();
    }
    return found;
}

std::optional<QString> InvoiceBook::lookUpName(const QString &sql, const QString &code)
{
    m_query->setActive(false);
    m_query->setCommandText(QString());
    m_query->setCommandText(sql);
    m_query->setParam(QStringLiteral("code"), code);
    m_query->setActive(true);
    std::optional<QString> name;
    if (!m_query->isEmpty())
        name = m_query->field(0)->asString();
    m_query->setActive(false);
    return name;
}

std::optional<QString> InvoiceBook::customerName(const QString &code)
{
    return lookUpName(QStringLiteral("select khname from kh where khid=:code"), code);
}

std::optional<QString> InvoiceBook::salespersonName(const QString &code)
{
    return lookUpName(QStringLiteral("select ywyname from ywy where ywyid=:code"), code);
}

QStringList InvoiceBook::storedGoods(const QString &invoiceNumber)
{
    // The flat stored-lines set holds the lines stored under this one number only.
    readStoredLines(invoiceNumber);
    ClientDataSet *stored = dm->ClientDataSetxsdzb2;
    Field *goods = stored->fieldByName(QStringLiteral("chid"));
    QStringList codes;
    for (stored->first(); !stored->eof(); stored->next())
        codes.append(goods->asString());
    return codes;
}
