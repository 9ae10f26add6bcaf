#include "InvoiceBook.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "Field.h"
#include "Tdm.h"

namespace {

const QString NumberField = QStringLiteral("xsdid");

// Re-opens a shared set on a statement of its own, so that what it shows does not
// depend on what another window left in it.
void reopen(ClientDataSet *set, const QString &statement)
{
    set->setActive(false);
    set->setCommandText(QString());
    set->setCommandText(statement);
    set->setActive(true);
}

bool editing(const ClientDataSet *set)
{
    return set->state() == DataSetState::Edit || set->state() == DataSetState::Insert;
}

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
    headers->setActive(true); // the provider's own query: every header with its lines
    dm->ClientDataSetxsdzb->setActive(true);
    // Customers, salespersons and goods are not opened here: the code checks and the
    // look-ups read them through sets of their own, so an editor that shows them keeps
    // its rows, filter and pending record while this window opens and closes.
    reopen(dm->ClientDataSetxsdzb2, QStringLiteral("select * from  xsdzb "));
    // The uniqueness set is fetched with its one-row query when a new invoice is saved.
    headers->first();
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
    if (!dm->ClientDataSetxsdzb2->active())
        reopen(dm->ClientDataSetxsdzb2, QStringLiteral("select * from  xsdzb "));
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
    for (lines->first(); !lines->eof(); lines->next()) {
        if (lineNumber->value() == number)
            continue;
        lines->edit();
        lineNumber->setValue(number);
        lines->post();
    }
    if (lines->bookmarkValid(current))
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
        return {SaveOutcome::Saved, 0};
    // The header stays open for corrections (a new number, say) or for "放弃".
    if (!editing(headers) && !headers->isEmpty())
        headers->edit();
    if (isNew && numberTaken(newNumber))
        return {SaveOutcome::NumberTaken, refused};
    return {SaveOutcome::Refused, refused};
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

int InvoiceBook::deleteCurrent()
{
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    headers->deleteRecord();
    int refused = 0;
    try {
        // The provider deletes the invoice's stored lines in the same transaction.
        refused = headers->applyUpdates(0);
    } catch (...) {
        headers->cancelUpdates();
        throw;
    }
    if (refused > 0)
        headers->cancelUpdates();
    return refused;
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
    m_query->setActive(false);
    m_query->setCommandText(QString());
    m_query->setCommandText(QStringLiteral("select chid from xsdzb where xsdid=:code"));
    m_query->setParam(QStringLiteral("code"), invoiceNumber);
    m_query->setActive(true);
    QStringList codes;
    for (m_query->first(); !m_query->eof(); m_query->next())
        codes.append(m_query->field(0)->asString());
    m_query->setActive(false);
    return codes;
}
