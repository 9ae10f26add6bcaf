// The invoice life cycle over the shared client datasets, without a window: save of
// header and lines together, the uniqueness test and the race it cannot close, lines
// stored under their header's number, refused saves that keep everything, delete of a
// header with its lines in one request, and a server that goes away mid-save.
#include "ClientDataSet.h"
#include "Error.h"
#include "Field.h"
#include "InvoiceBook.h"
#include "InvoiceKit.h"
#include "InvoiceLines.h"
#include "LookupResults.h"
#include "ReportingApplication.h"
#include "SocketConnection.h"
#include "Tdm.h"

#include <QTest>

using namespace invoicekit;

namespace {

// Size and unit are the same for all goods here, because the tests compare codes, quantities and
// amounts only.
TSelChItem goods(const char *chid, const char *name)
{
    return TSelChItem::fromGoods(QString::fromUtf8(chid), QString::fromUtf8(name), QStringLiteral("500ml"),
                                 QStringLiteral("瓶"));
}

// Writes to the current header of the shared set. The tests call it after beginNew() or
// beginEdit(), or after a refused save that left the invoice open for entry.
void setHeader(const char *field, const QString &value)
{
    dm->ClientDataSetxsdtb->fieldByName(QString::fromLatin1(field))->setAsString(value);
}

QString header(const char *field)
{
    return dm->ClientDataSetxsdtb->fieldByName(QString::fromLatin1(field))->asString();
}

// Reads by row number and so leaves the current line where the test put it, which matters before a
// setLine().
QStringList lineGoods()
{
    QStringList codes;
    ClientDataSet *lines = dm->ClientDataSetxsdzb;
    for (int row = 0; row < lines->visibleRowCount(); ++row)
        codes.append(lines->valueAt(row, lines->fieldByName(QStringLiteral("chid"))->index()).toString());
    return codes;
}

void setLine(const char *field, const QString &text)
{
    ClientDataSet *lines = dm->ClientDataSetxsdzb;
    // Only a line at rest is put into edit; one already being inserted or edited stays as it is.
    if (lines->state() == DataSetState::Browse)
        lines->edit();
    lines->fieldByName(QString::fromLatin1(field))->setAsString(text);
}

} // namespace

// Works on the invoice logic alone: each test gets a fresh seed and a new InvoiceBook, while the
// datasets it acts on belong to the shared data module. Results are read twice, from those sets
// for what the operator would see and from the database for what was really stored.
class TestInvoiceBook : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<InvoiceKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init()
    {
        // Seeded before open(), which fetches the first invoices.
        m_kit->reseed();
        m_book = std::make_unique<InvoiceBook>();
        m_book->open();
    }
    void cleanup()
    {
        // The sets live on after the book, so they are closed here and the next test fetches anew.
        m_book->close();
        m_book.reset();
    }

    void openFetchesEverySetTheWindowNeeds();
    void manyInvoicesOpenOnOnePacketAndLastReadsFromTheEnd();
    void newInvoiceIsStoredWithItsLinesInOneSave();
    void lineAddedBeforeTheNumberIsStoredUnderTheSavedNumber();
    void takenNumberIsRefusedBeforeAnythingIsSent();
    void sameNumberStoredByAnotherClientMeanwhileKeepsEverything();
    void refusedEditKeepsItsChangesUntilCancelled();
    void editRefusals_data();
    void editRefusals();
    void deleteTakesItsLinesAlongInOneRequest();
    void deleteOfAnInvoiceChangedElsewhereIsRefused_data();
    void deleteOfAnInvoiceChangedElsewhereIsRefused();
    void refusedDeleteIsUndone();
    void addGoodsSkipsGoodsStoredOnThisInvoice();
    void sameGoodsTwiceBeforeSavingGivesTwoLines();
    void calculationsChangeNothingOnBadOperands();
    void codeLookUpsLeaveSharedSetsAlone();
    // Stays the last test: it stops the server that the others share, and Qt Test runs the slots
    // in the order of declaration.
    void serverGoneBetweenTestAndSaveKeepsTheInvoicePending();

private:
    void startNew(const QString &number)
    {
        // The date is fixed, so that the stored header can be compared with a known text.
        m_book->beginNew(ServerThread::kOperator, QDate(2026, 3, 7));
        setHeader("xsdid", number);
        setHeader("khid", QStringLiteral("K01"));
    }
    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<InvoiceBook> m_book;
};

void TestInvoiceBook::openFetchesEverySetTheWindowNeeds()
{
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 2);
    QCOMPARE(header("xsdid"), kOpenInvoice);
    QCOMPARE(lineGoods(), (QStringList{"G01", "G02"}));
    // The flat stored-lines set holds the shown invoice's stored lines, not all of them.
    QCOMPARE(dm->ClientDataSetxsdzb2->recordCount(), 2);
    for (dm->ClientDataSetxsdzb2->first(); !dm->ClientDataSetxsdzb2->eof(); dm->ClientDataSetxsdzb2->next())
        QCOMPARE(dm->ClientDataSetxsdzb2->fieldByName(QStringLiteral("xsdid"))->asString(), kOpenInvoice);
    // Customers, salespersons and goods, which editors show, are not touched: the
    // look-ups and code checks read them through sets of their own.
    for (ClientDataSet *set : {dm->ClientDataSetkh, dm->ClientDataSetywy, dm->ClientDataSetch})
        QVERIFY(!set->active());
}

void TestInvoiceBook::manyInvoicesOpenOnOnePacketAndLastReadsFromTheEnd()
{
    // Closed first, so that the open() below has to fetch again with the added invoices.
    m_book->close();
    dm->ClientDataSetxsdtb->close();
    QStringList values;
    // Numbers run from M0000 to M0399, padded to four digits so that text order is number order. M
    // sorts before X, which leaves XS001 and XS002 at the end.
    for (int i = 0; i < 400; ++i)
        values.append(QStringLiteral("('M%1','K01','Y01')").arg(i, 4, 10, QLatin1Char('0')));
    m_kit->exec(QStringLiteral("insert into xsdtb (xsdid,khid,ywyid) values ") + values.join(u','));
    m_kit->exec(QStringLiteral("insert into xsdzb (xsdid,chid) values ('M0399','G01')"));
    m_book->open();
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    // One packet of the 402 invoices, in number order.
    QVERIFY(headers->recordCount() < 100);
    QCOMPARE(header("xsdid"), QStringLiteral("M0000"));
    headers->last();
    QCOMPARE(header("xsdid"), kAuditedInvoice);
    // Going to the end must not fetch everything in between either; reading all would give 402.
    QVERIFY(headers->recordCount() < 200);
    headers->prior();
    // Two steps back from XS002: first XS001, then M0399, the only added invoice that has a line.
    headers->prior();
    QCOMPARE(header("xsdid"), QStringLiteral("M0399"));
    QCOMPARE(lineGoods(), QStringList{"G01"});
    // The flat stored-lines set follows the invoice the duplicate-goods test asks about.
    QCOMPARE(m_book->storedGoods(QStringLiteral("M0399")), QStringList{"G01"});
    // One record, the line of M0399; the lines of the seeded invoices are not in the set.
    QCOMPARE(dm->ClientDataSetxsdzb2->recordCount(), 1);
    // "刷新" starts again from the first packet.
    m_book->reopenClosed();
    // Numbers at the start of the list must be reachable again after the end was read.
    headers->first();
    QCOMPARE(header("xsdid"), QStringLiteral("M0000"));
}

void TestInvoiceBook::newInvoiceIsStoredWithItsLinesInOneSave()
{
    startNew(QStringLiteral("XS100"));
    QCOMPARE(header("username"), ServerThread::kOperator);
    QCOMPARE(header("rq"), QStringLiteral("2026-03-07"));
    // The empty last argument is the callback for goods already on the invoice; a new invoice has
    // none to announce.
    QCOMPARE(InvoiceLines::addGoods(*m_book, {goods("G01", "可乐"), goods("G04", "橙汁")}, {}), 2);
    // Moves to G01, the line that gets the quantity and price; G04 is left without any.
    dm->ClientDataSetxsdzb->first();
    setLine("quantity1", "3");
    setLine("price1", "2.5");
    // Works on the current line: 3 times 2.5 gives the 7.5 checked below.
    InvoiceLines::computeAmount();

    const auto result = m_book->save(true, QStringLiteral("XS100"));
    // Compared as int, so that a failure prints the two values.
    QCOMPARE(int(result.outcome), int(InvoiceBook::SaveOutcome::Saved));
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(m_kit->rows("select xsdid, khid, username, rq from xsdtb where xsdid='XS100'"),
             QStringList{"XS100|K01|张三|2026-03-07"});
    // Fields never entered are stored as null, not as zero.
    QCOMPARE(m_kit->rows("select chid, quantity1, price1, money1 from xsdzb where xsdid='XS100' order by chid"),
             (QStringList{"G01|3|2.5|7.5", "G04|<null>|<null>|<null>"}));
}

void TestInvoiceBook::lineAddedBeforeTheNumberIsStoredUnderTheSavedNumber()
{
    // No number is set yet. The save has to put the final number on lines that were added without
    // one.
    m_book->beginNew(ServerThread::kOperator, QDate::currentDate());
    InvoiceLines::addGoods(*m_book, {goods("G03", "矿泉水"), goods("G04", "橙汁")}, {});
    // The lines carry the number the header had then: none.
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("xsdid"))->asString(), QString());
    setHeader("xsdid", QStringLiteral("XS101"));
    QCOMPARE(int(m_book->save(true, QStringLiteral("XS101")).outcome), int(InvoiceBook::SaveOutcome::Saved));
    // G03 is also on the seeded XS002, so two rows are right; a line stored without its number
    // would show up here as a different first column.
    QCOMPARE(m_kit->rows("select xsdid, chid from xsdzb where chid='G03' order by xsdid"),
             (QStringList{"XS002|G03", "XS101|G03"}));
    QCOMPARE(m_kit->rows("select xsdid, chid from xsdzb where xsdid='XS101' order by chid"),
             (QStringList{"XS101|G03", "XS101|G04"}));
}

void TestInvoiceBook::takenNumberIsRefusedBeforeAnythingIsSent()
{
    // XS001 is stored already, so the uniqueness test must stop this save.
    startNew(kOpenInvoice);
    setHeader("khname", QStringLiteral("临时"));
    InvoiceLines::addGoods(*m_book, {goods("G04", "橙汁")}, {});
    const auto result = m_book->save(true, kOpenInvoice);
    QCOMPARE(int(result.outcome), int(InvoiceBook::SaveOutcome::NumberTaken));
    // No refused records, because the test stopped the save before the server was asked to store
    // anything.
    QCOMPARE(result.refused, 0);
    // Still being entered, as typed.
    QCOMPARE(dm->ClientDataSetxsdtb->state(), DataSetState::Insert);
    QCOMPARE(header("khname"), QStringLiteral("临时"));
    QCOMPARE(lineGoods(), QStringList{"G04"});
    // The two seeded lines only; G04 must not have slipped under the existing invoice.
    QCOMPARE(m_kit->rows("select count(*) from xsdzb where xsdid='XS001'"), QStringList{"2"});
}

void TestInvoiceBook::sameNumberStoredByAnotherClientMeanwhileKeepsEverything()
{
    // The other client stores XS200 with one line right after our uniqueness test.
    SocketConnection other;
    m_kit->server().connectAndLogin(other);
    ClientDataSet otherHeaders;
    otherHeaders.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
    otherHeaders.setRemoteServer(&other);
    otherHeaders.open();
    ClientDataSet otherLines;
    // The lines are nested in the other client's header set, so its one applyUpdates() sends
    // header and line together.
    otherLines.setDataSetField(&otherHeaders, QStringLiteral("ADOQueryxsdzb"));
    otherLines.open();
    // The set can be opened more than once; the flag lets the other client store its invoice on
    // the first opening only.
    bool raced = false;
    // The uniqueness test opens this set. Hooking its afterOpen puts the other client's save after
    // the number was found free and before ours is sent.
    const auto race = connect(dm->ClientDataSetxsdtb2, &ClientDataSet::afterOpen, this, [&] {
        if (raced)
            return;
        raced = true;
        otherHeaders.append();
        otherHeaders.fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("XS200"));
        otherHeaders.fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K02"));
        otherLines.append();
        otherLines.fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("XS200"));
        otherLines.fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("G02"));
        // No record refused: the other client must win the race, or the rest proves nothing.
        QCOMPARE(otherHeaders.applyUpdates(-1), 0);
    });

    startNew(QStringLiteral("XS200"));
    InvoiceLines::addGoods(*m_book, {goods("G01", "可乐"), goods("G03", "矿泉水")}, {});
    const auto result = m_book->save(true, QStringLiteral("XS200"));
    disconnect(race);
    // Without this check the test could pass although the hook never ran.
    QVERIFY(raced);
    QCOMPARE(int(result.outcome), int(InvoiceBook::SaveOutcome::NumberTaken));
    // The outcome is the same as for a number found taken beforehand; the refused records show
    // that this time the server turned the save down.
    QVERIFY(result.refused > 0);
    // The other client's invoice is stored whole, ours not at all, and ours is kept.
    QCOMPARE(m_kit->rows("select khid from xsdtb where xsdid='XS200'"), QStringList{"K02"});
    QCOMPARE(m_kit->rows("select chid from xsdzb where xsdid='XS200'"), QStringList{"G02"});
    QCOMPARE(header("khid"), QStringLiteral("K01"));
    QCOMPARE(lineGoods(), (QStringList{"G01", "G03"}));
    // Still open for entry, so the operator can type another number and save again.
    QVERIFY(dm->ClientDataSetxsdtb->state() != DataSetState::Browse);

    // Under another number it goes through, lines included.
    setHeader("xsdid", QStringLiteral("XS201"));
    QCOMPARE(int(m_book->save(true, QStringLiteral("XS201")).outcome), int(InvoiceBook::SaveOutcome::Saved));
    QCOMPARE(m_kit->rows("select chid from xsdzb where xsdid='XS201' order by chid"), (QStringList{"G01", "G03"}));
    // The one line is the other client's; none of ours went under the lost number.
    QCOMPARE(m_kit->rows("select count(*) from xsdzb where xsdid='XS200'"), QStringList{"1"});
}

void TestInvoiceBook::refusedEditKeepsItsChangesUntilCancelled()
{
    QCOMPARE(m_book->editRefusal(), InvoiceBook::EditRefusal::None);
    // Header and line are both changed, to show that the save stores either both or neither.
    m_book->beginEdit();
    setHeader("khname", QStringLiteral("改过的名称"));
    setLine("quantity1", "99");
    // Another client changed the header since it was fetched: our change finds no row.
    m_kit->exec(QStringLiteral("update xsdtb set ywyname='别人改的' where xsdid='XS001'"));
    // An invoice already stored is not tested for a free number, so none is handed over.
    const auto result = m_book->save(false, QString());
    QCOMPARE(int(result.outcome), int(InvoiceBook::SaveOutcome::Conflict));
    QVERIFY(result.refused > 0);
    // Nothing of it stored: not even the line of the same invoice.
    QCOMPARE(m_kit->rows("select quantity1 from xsdzb where xsdid='XS001' and chid='G01'"), QStringList{"10"});
    QCOMPARE(header("khname"), QStringLiteral("改过的名称"));
    // The header is still being edited with its changes, so the refused save can be followed by a
    // correction or a cancel.
    QCOMPARE(dm->ClientDataSetxsdtb->state(), DataSetState::Edit);
    QVERIFY(dm->ClientDataSetxsdtb->changeCount() > 0);

    // Drops the header's and the line's changes together: name and quantity go back to 华联超市 and
    // 10.
    m_book->cancelAll();
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(header("khname"), QStringLiteral("华联超市"));
    dm->ClientDataSetxsdzb->first();
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("quantity1"))->asString(), QStringLiteral("10"));
}

void TestInvoiceBook::editRefusals_data()
{
    // Holds a statement to run before the check, empty for none; the invoice is empty when there
    // is no header left to move to.
    QTest::addColumn<QString>("emptyTheSet");
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<int>("refusal");
    QTest::newRow("stored, not audited") << "" << "XS001" << int(InvoiceBook::EditRefusal::None);
    QTest::newRow("audited") << "" << "XS002" << int(InvoiceBook::EditRefusal::Audited);
    // XS002 is the audited invoice; with its flag set to null it must become editable.
    QTest::newRow("empty audited flag counts as not audited")
        << "update xsdtb set ischeck=NULL where xsdid='XS002'" << "XS002" << int(InvoiceBook::EditRefusal::None);
    QTest::newRow("no headers") << "delete from xsdtb" << "" << int(InvoiceBook::EditRefusal::NoRecords);
}

void TestInvoiceBook::editRefusals()
{
    QFETCH(QString, emptyTheSet);
    QFETCH(QString, invoice);
    QFETCH(int, refusal);
    if (!emptyTheSet.isEmpty()) {
        m_kit->exec(emptyTheSet);
        // The statement went past the client, so the set has to fetch again before its state means
        // anything.
        dm->ClientDataSetxsdtb->refresh();
    }
    if (!invoice.isEmpty())
        QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), invoice));
    QCOMPARE(int(m_book->editRefusal()), refusal);
    // hasHeaders() must agree with the refusal: false only in the row where all headers were
    // deleted.
    QCOMPARE(m_book->hasHeaders(), refusal != int(InvoiceBook::EditRefusal::NoRecords));
}

void TestInvoiceBook::deleteTakesItsLinesAlongInOneRequest()
{
    // deleteCurrent() takes the header the set stands on, so the position decides what goes. XS002
    // is the audited invoice, and it is deleted here like any other.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kAuditedInvoice));
    const InvoiceBook::DeleteResult result = m_book->deleteCurrent();
    QCOMPARE(result.refused, 0);
    QVERIFY(!result.conflict);
    QCOMPARE(m_kit->rows("select xsdid from xsdtb"), QStringList{"XS001"});
    // A line left behind without its header would add XS002 to this list.
    QCOMPARE(m_kit->rows("select distinct xsdid from xsdzb"), QStringList{"XS001"});
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 1);
}

void TestInvoiceBook::deleteOfAnInvoiceChangedElsewhereIsRefused_data()
{
    QTest::addColumn<QString>("beforeShowing");
    QTest::addColumn<int>("refused"); // the header with the lines it showed
    QTest::addColumn<QStringList>("storedLines");
    // Shown with G03 only, so header and line make 2 refused records; G04 is added afterwards, and
    // both lines must still be stored.
    QTest::newRow("shown with one line") << QString() << 2 << QStringList{"G03", "G04"};
    // With the line removed before the invoice is shown, only the header is sent, which gives 1.
    QTest::newRow("shown with no lines") << QStringLiteral("delete from xsdzb where xsdid='XS002'") << 1
                                         << QStringList{"G04"};
}

void TestInvoiceBook::deleteOfAnInvoiceChangedElsewhereIsRefused()
{
    QFETCH(QString, beforeShowing);
    QFETCH(int, refused);
    QFETCH(QStringList, storedLines);
    if (!beforeShowing.isEmpty()) {
        m_kit->exec(beforeShowing);
        // Makes the prepared state the one that is shown; the insert further down comes after this
        // and stays unknown to the set.
        dm->ClientDataSetxsdtb->refresh();
    }
    // A line another client stored after we fetched was never shown: nothing goes.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kAuditedInvoice));
    m_kit->exec(QStringLiteral("insert into xsdzb (xsdid, chid) values ('XS002','G04')"));
    // The delete must be judged against what the client had seen: G04 was stored later, so
    // deleting would remove a line nobody looked at.
    const InvoiceBook::DeleteResult result = m_book->deleteCurrent();
    QCOMPARE(result.refused, refused);
    QVERIFY(result.conflict);
    QCOMPARE(result.number, QStringLiteral("XS002"));
    QCOMPARE(m_kit->rows("select xsdid from xsdtb order by xsdid"), (QStringList{"XS001", "XS002"}));
    QCOMPARE(m_kit->rows("select chid from xsdzb where xsdid='XS002' order by chid"), storedLines);
    // The stored invoice is shown again, with nothing pending.
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(dm->ClientDataSetxsdtbxsdid->asString(), QStringLiteral("XS002"));
    // The refusal fetched the invoice again, so the line that caused it is now on show.
    QCOMPARE(lineGoods(), storedLines);
}

void TestInvoiceBook::refusedDeleteIsUndone()
{
    // The header on show no longer matches the stored one, since the auditor was written after the
    // fetch.
    m_kit->exec(QStringLiteral("update xsdtb set shrname='李四' where xsdid='XS001'"));
    // The header is refused with the two lines it showed.
    QCOMPARE(m_book->deleteCurrent().refused, 3);
    // Still on the server with its lines, and shown again with nothing pending.
    QCOMPARE(m_kit->rows("select count(*) from xsdzb where xsdid='XS001'"), QStringList{"2"});
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 2);
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
}

void TestInvoiceBook::addGoodsSkipsGoodsStoredOnThisInvoice()
{
    m_book->beginEdit();
    QStringList announced;
    // Four goods are picked, two of them already stored on XS001, so two are added.
    const int added = InvoiceLines::addGoods(
        *m_book, {goods("G03", "矿泉水"), goods("G01", "可乐"), goods("G04", "橙汁"), goods("G02", "雪碧")},
        [&](const QString &chid) { announced.append(chid); });
    QCOMPARE(added, 2);
    // Announced in the order picked, where G01 comes before G02, with the new goods left out.
    QCOMPARE(announced, (QStringList{"G01", "G02"}));
    QCOMPARE(lineGoods(), (QStringList{"G01", "G02", "G03", "G04"}));
    // On a stored invoice the added line gets the header's number at once.
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("xsdid"))->asString(), kOpenInvoice);
    // Nothing picked, nothing added.
    QCOMPARE(InvoiceLines::addGoods(*m_book, {}, [&](const QString &) { QFAIL("announced"); }), 0);
    QCOMPARE(lineGoods().size(), 4);
}

void TestInvoiceBook::sameGoodsTwiceBeforeSavingGivesTwoLines()
{
    startNew(QStringLiteral("XS300"));
    // Goods are tested against the lines stored for the invoice. XS300 has none until it is saved,
    // so the second G04 is not seen as a duplicate.
    InvoiceLines::addGoods(*m_book, {goods("G04", "橙汁")}, {});
    InvoiceLines::addGoods(*m_book, {goods("G04", "橙汁")}, {});
    QCOMPARE(lineGoods(), (QStringList{"G04", "G04"}));
    QCOMPARE(int(m_book->save(true, QStringLiteral("XS300")).outcome), int(InvoiceBook::SaveOutcome::Saved));
    QCOMPARE(m_kit->rows("select chid from xsdzb where xsdid='XS300'"), (QStringList{"G04", "G04"}));
}

void TestInvoiceBook::calculationsChangeNothingOnBadOperands()
{
    m_book->beginEdit();
    dm->ClientDataSetxsdzb->first();
    // The unit price is amount divided by quantity, so zero must raise an error and leave the old
    // price, 3.5, in place.
    setLine("quantity1", "0");
    QVERIFY_THROWS_EXCEPTION(AppError, InvoiceLines::computeUnitPrice());
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("price1"))->asString(), QStringLiteral("3.5"));
    // An empty price is no operand. The amount stays at 35, the seeded 10 times 3.5.
    setLine("price1", "");
    QVERIFY_THROWS_EXCEPTION(AppError, InvoiceLines::computeAmount());
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("money1"))->asString(), QStringLiteral("35"));
    setLine("quantity1", "1");
    // 1 times 1.005 must round up to 1.01. As a binary floating-point number 1.005 lies just below
    // the half and would round to 1.
    setLine("price1", "1.005");
    InvoiceLines::computeAmount();
    QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("money1"))->asString(), QStringLiteral("1.01"));
}

void TestInvoiceBook::codeLookUpsLeaveSharedSetsAlone()
{
    // Opened as another window would have it, so a look-up that borrowed this set would be noticed
    // at the end.
    dm->ClientDataSetkh->setCommandText(QStringLiteral("select * from kh"));
    dm->ClientDataSetkh->open(); // as the customer editor shows it
    QCOMPARE(m_book->customerName(QStringLiteral("K02")), std::optional<QString>(QStringLiteral("物美")));
    // An unknown code gives no value at all, which differs from a customer whose name is empty.
    QCOMPARE(m_book->customerName(QStringLiteral("K9")), std::nullopt);
    // A code is a value, never a piece of the statement.
    QCOMPARE(m_book->customerName(QStringLiteral("' or '1'='1")), std::nullopt);
    QCOMPARE(m_book->salespersonName(QStringLiteral("Y02")), std::optional<QString>(QStringLiteral("赵六")));
    // K01 is a customer's code, so finding it here would mean that the wrong table was asked.
    QCOMPARE(m_book->salespersonName(QStringLiteral("K01")), std::nullopt);
    // Still both customers and the same statement: the look-ups neither narrowed nor reopened the
    // set.
    QCOMPARE(dm->ClientDataSetkh->recordCount(), 2);
    QCOMPARE(dm->ClientDataSetkh->commandText(), QStringLiteral("select * from kh"));
}

void TestInvoiceBook::serverGoneBetweenTestAndSaveKeepsTheInvoicePending()
{
    startNew(QStringLiteral("XS400"));
    InvoiceLines::addGoods(*m_book, {goods("G02", "雪碧")}, {});
    // The same hook as in the race, but here the server stops after the number was found free, so
    // the save fails on its way out.
    const auto kill = connect(dm->ClientDataSetxsdtb2, &ClientDataSet::afterOpen, this,
                              [this] { m_kit->server().stop(); });
    // A lost connection is reported as an exception and not as a save outcome, so callers must
    // handle both.
    QVERIFY_THROWS_EXCEPTION(AppError, m_book->save(true, QStringLiteral("XS400")));
    disconnect(kill);
    QCOMPARE(header("xsdid"), QStringLiteral("XS400"));
    QCOMPARE(lineGoods(), QStringList{"G02"});
    // The changes are still pending and have not been taken for saved.
    QVERIFY(dm->ClientDataSetxsdtb->changeCount() > 0);
    // The kit can read the database while the server is stopped, so this shows that nothing was
    // stored.
    QCOMPARE(m_kit->rows("select count(*) from xsdtb where xsdid='XS400'"), QStringList{"0"});
}

int main(int argc, char **argv)
{
    ReportingApplication app(argc, argv);
    // Declared after the application object, so it is destroyed before it.
    TestInvoiceBook test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoicebook.moc"
