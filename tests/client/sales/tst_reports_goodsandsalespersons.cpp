// The goods and the salesperson sales summaries: query dialogs, their look-ups and
// result windows, offscreen, against a real server over seeded invoices.
#include "ReportsKit.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "LookupResults.h"
#include "TFrmchflquery.h"
#include "TFrmchhzquery.h"
#include "TFrmchhzresult.h"
#include "TFrmywyhzquery.h"
#include "TFrmywyhzresult.h"
#include "TFrmywyquery.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"

#include <QDateEdit>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

using namespace reports;

namespace {
// Both days belong to the range that range() builds, so a line dated on the first or the last day
// of 2024 counts.
const QDate Jan1(2024, 1, 1);
const QDate Dec31(2024, 12, 31);

// Fills the dialog only once it is exposed, then presses OK with a mouse event so that the
// button's own handling runs. The QVERIFY returns from this helper alone: if the dialog never
// shows, the failure is recorded and no click is made, but the calling test still goes on to its
// next line.
void runGoods(const QDate &from, const QDate &to, const QString &chflid, const QString &chid)
{
    Frmchhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmchhzquery));
    Frmchhzquery->dp1->setDate(from);
    Frmchhzquery->dp2->setDate(to);
    Frmchhzquery->Edit1->setText(chflid);
    Frmchhzquery->Edit2->setText(chid);
    QTest::mouseClick(Frmchhzquery->BitBtn1, Qt::LeftButton);
}

// Works like runGoods(), with the same limit on its QVERIFY. An empty ywyid asks for every
// salesperson.
void runSalespersons(const QDate &from, const QDate &to, const QString &ywyid)
{
    Frmywyhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmywyhzquery));
    Frmywyhzquery->dp1->setDate(from);
    Frmywyhzquery->dp2->setDate(to);
    Frmywyhzquery->Edit1->setText(ywyid);
    QTest::mouseClick(Frmywyhzquery->BitBtn1, Qt::LeftButton);
}

// Builds the date condition the expected rows are selected with, both ends included: January 2024
// gives rq>='2024-01-01' and rq<='2024-01-31'. salespersonSummary() replaces every "rq" in this
// text, so those letters may appear here only as the column name.
QString range(const QDate &from, const QDate &to)
{
    return QStringLiteral("rq>='%1' and rq<='%2'").arg(from.toString(u"yyyy-MM-dd"), to.toString(u"yyyy-MM-dd"));
}
} // namespace

class GoodsAndSalespersons : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so all tests of the class share one kit and
    // must not rely on a fresh one.
    void initTestCase() { m_kit = std::make_unique<ReportsKit>(); }
    // Ends the kit at a fixed point, after the last test and before the test object and its
    // recorder are destroyed.
    void cleanupTestCase() { m_kit.reset(); }
    void cleanup();

    void goodsSummary_data();
    void goodsSummary();
    void goodsSummaryExactRows();
    void salespersonSummary_data();
    void salespersonSummary();
    void salespersonSummaryExactRows();
    void startAfterEndIsRefused_data();
    void startAfterEndIsRefused();
    void doubleClickPicksAClassification();
    void doubleClickPicksGoodsAndLeavesTheGoodsSetAsItWas();
    void doubleClickPicksASalesperson();

private:
    std::unique_ptr<ReportsKit> m_kit;
    // Gathers the messages the program raises until cleanup() clears them. A test that expects a
    // quiet run checks that shown() is empty.
    Dialogs::Recorder m_recorder;
};

// Qt Test runs this after every test function and every data row. The windows go first, so that a
// message raised while they close is cleared as well and cannot be counted in the next row.
void GoodsAndSalespersons::cleanup()
{
    m_kit->closeWindows();
    m_recorder.clear();
}

// Each row gives the four entries and, separately, the SQL condition that should pick the same
// lines. The last column says whether rows are expected at all, so that two empty lists cannot
// agree by accident.
void GoodsAndSalespersons::goodsSummary_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("chflid");
    QTest::addColumn<QString>("chid");
    // The goods the condition keeps, written without the program's own statement.
    QTest::addColumn<QString>("goods");
    QTest::addColumn<bool>("empty");
    QTest::newRow("every goods") << Jan1 << Dec31 << QString() << QString() << QStringLiteral("1=1") << false;
    // 01 holds no goods code directly in its text match: its goods sit under 01-001 and 01-002,
    // and all three of them must be found from the upper code.
    QTest::newRow("a top-level classification takes its lowest ones")
        << Jan1 << Dec31 << QStringLiteral("01") << QString() << QStringLiteral("chid in ('C001','C002','C003')")
        << false;
    QTest::newRow("a lowest-level classification") << Jan1 << Dec31 << QStringLiteral("01-002") << QString()
                                                   << QStringLiteral("chid='C003'") << false;
    QTest::newRow("another top level") << Jan1 << Dec31 << QStringLiteral("02") << QString()
                                       << QStringLiteral("chid='C004'") << false;
    // 03 is in the classification tree but has no goods. The expected outcome is an empty result
    // window, not a message and not an unfiltered list.
    QTest::newRow("a classification without goods") << Jan1 << Dec31 << QStringLiteral("03") << QString()
                                                    << QStringLiteral("1=0") << true;
    QTest::newRow("one goods code") << Jan1 << Dec31 << QString() << QStringLiteral("C002")
                                    << QStringLiteral("chid='C002'") << false;
    QTest::newRow("classification and date") << Jan1 << QDate(2024, 1, 31) << QStringLiteral("01") << QString()
                                              << QStringLiteral("chid in ('C001','C002','C003')") << false;
    // The range runs from the last day of one year into the next, so a comparison by month and day
    // without the year would fail here.
    QTest::newRow("across the year end") << QDate(2023, 12, 31) << QDate(2024, 1, 5) << QString() << QString()
                                         << QStringLiteral("1=1") << false;
    QTest::newRow("no line in range") << QDate(2030, 1, 1) << QDate(2030, 12, 31) << QString() << QString()
                                      << QStringLiteral("1=1") << true;
}

// Runs one query through the dialog and compares grid and totals with the same selection made
// directly on the server. The grouping in the direct statement has to match the grid's columns one
// for one, in the same order.
void GoodsAndSalespersons::goodsSummary()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, chflid);
    QFETCH(QString, chid);
    QFETCH(QString, goods);
    QFETCH(bool, empty);
    runGoods(from, to, chflid, chid);
    // value(0) gives an empty entry when nothing was shown, so the failure text can be built in
    // either case; first() needs a list with at least one entry.
    QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
    QVERIFY(!Frmchhzquery->isVisible());
    QVERIFY(Frmchhzresult);
    QCOMPARE(Frmchhzresult->windowTitle(), QStringLiteral("存货业务汇总查询结果"));
    const QString where = range(from, to) + QStringLiteral(" and ") + goods;
    // The last column counts invoices, not lines: an invoice with two lines of the same goods adds
    // one to count(distinct xsdid).
    const QStringList expected = directRows(m_kit->server(),
                                            "select chid, chname, ggxh, jldw, sum(quantity1), sum(money1), "
                                            "count(distinct xsdid) from xsdview where " + where +
                                                " group by chid, chname, ggxh, jldw");
    // Checks the seed before the program: if the direct selection is unexpectedly empty, comparing
    // it with the grid would prove nothing.
    QCOMPARE(expected.isEmpty(), empty);
    QCOMPARE(gridRows(Frmchhzresult->DBGrid1), expected);
    QCOMPARE(Frmchhzresult->Label1->text(),
             totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + where)));
    QCOMPARE(Frmchhzresult->Label2->text(),
             totalText(directValue(m_kit->server(), "select sum(money1) from xsdview where " + where)));
}

// Fixed figures back up goodsSummary(), whose expected rows come from the same database view and
// would share an error in it.
void GoodsAndSalespersons::goodsSummaryExactRows()
{
    runGoods(Jan1, Dec31, QStringLiteral("01"), QString());
    // 2024: 可乐 on XS001 (10), XS002 (2.5), XS003 (1) and the blank-numbered one (5);
    // 雪碧 on XS002 (4) and XS003 (20); 矿泉水 on XS001 (9) and XS004 (100).
    QCOMPARE(gridRows(Frmchhzresult->DBGrid1),
             (QStringList{QStringLiteral("C001|可乐|500ml|瓶|18.5|64.75|4"),
                          QStringLiteral("C002|雪碧,柠檬味|500ml|瓶|24|72|2"),
                          QStringLiteral("C003|矿泉水|550ml|瓶|109|218|2")}));
    // The totals are the sums of the three rows: 18.5 + 24 + 109 = 151.5 for the quantity and
    // 64.75 + 72 + 218 = 354.75 for the amount.
    QCOMPARE(Frmchhzresult->Label1->text(), QStringLiteral("151.5"));
    QCOMPARE(Frmchhzresult->Label2->text(), QStringLiteral("354.75"));
    const QStringList titles{"存货编号", "存货名称", "规格型号", "计量单位", "数量", "金额", "发票数"};
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(Frmchhzresult->DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    // Only entries that were filled in become condition lines of the report. The goods code was
    // left empty, so the list has two lines and not three.
    QCOMPARE(Frmchhzresult->report().conditions,
             (QStringList{QStringLiteral("业务日期：2024-01-01 至 2024-12-31"), QStringLiteral("存货分类：01")}));
}

void GoodsAndSalespersons::salespersonSummary_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("ywyid");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("empty");
    QTest::newRow("every salesperson") << Jan1 << Dec31 << QString() << QStringLiteral("1=1") << false;
    // Blanks alone count as no entry here and select everyone. The customer entry of the
    // sales-order list differs: there a single blank is a condition of its own.
    QTest::newRow("blank-only code") << Jan1 << Dec31 << QStringLiteral("  ") << QStringLiteral("1=1") << false;
    QTest::newRow("one salesperson") << Jan1 << Dec31 << QStringLiteral("Y02") << QStringLiteral("ywyid='Y02'")
                                     << false;
    QTest::newRow("first quarter") << Jan1 << QDate(2024, 3, 31) << QString() << QStringLiteral("1=1") << false;
    // A code nobody has must give an empty window. Falling back to all salespersons would show
    // rows and fail against 1=0.
    QTest::newRow("unknown code") << Jan1 << Dec31 << QStringLiteral("Y99") << QStringLiteral("1=0") << true;
    QTest::newRow("no line in range") << QDate(2030, 1, 1) << QDate(2030, 12, 31) << QString()
                                      << QStringLiteral("1=1") << true;
}

// Follows the same path as goodsSummary(), except that the invoice count is taken from the invoice
// heads and not from the view's lines.
void GoodsAndSalespersons::salespersonSummary()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, ywyid);
    QFETCH(QString, where);
    QFETCH(bool, empty);
    runSalespersons(from, to, ywyid);
    QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
    QVERIFY(!Frmywyhzquery->isVisible());
    QVERIFY(Frmywyhzresult);
    QCOMPARE(Frmywyhzresult->windowTitle(), QStringLiteral("业务员业务汇总查询结果"));
    const QString selection = range(from, to) + QStringLiteral(" and ") + where;
    // The subselect counts rows of xsdtb, so two invoices that share a number, such as the blank
    // one, count as two where count(distinct xsdid) would give one. The exists part leaves out
    // heads without lines. The date condition is repeated with the prefix t because the outer one
    // limits only the view's rows, not the heads counted here.
    const QStringList expected =
        directRows(m_kit->server(),
                   "select ywyid, ywyname, (select count(*) from xsdtb t where t.ywyid=v.ywyid and " +
                       range(from, to).replace(QStringLiteral("rq"), QStringLiteral("t.rq")) +
                       " and exists (select 1 from xsdzb z where z.xsdid=t.xsdid)), count(distinct khid), "
                       "sum(quantity1), sum(money1) from xsdview v where " + selection + " group by ywyid, ywyname");
    QCOMPARE(expected.isEmpty(), empty);
    QCOMPARE(gridRows(Frmywyhzresult->DBGrid1), expected);
    QCOMPARE(Frmywyhzresult->Label1->text(),
             totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + selection)));
    QCOMPARE(Frmywyhzresult->Label2->text(),
             totalText(directValue(m_kit->server(), "select sum(money1) from xsdview where " + selection)));
}

// Pins the figures by hand. The blank-numbered invoice counts as an invoice, and the blank
// customer code counts as a customer.
void GoodsAndSalespersons::salespersonSummaryExactRows()
{
    runSalespersons(Jan1, Dec31, QString());
    // 王五: XS001, XS003 and the blank-numbered invoice for K01 and K03. 赵六: XS002
    // for K02 and XS004 for the blank customer code.
    const QStringList rows = gridRows(Frmywyhzresult->DBGrid1);
    QCOMPARE(rows.size(), 2);
    // Quantity 45 is made up of 19 on XS001 (10 + 9), 21 on XS003 (1 + 20) and 5 on the
    // blank-numbered invoice.
    QCOMPARE(rows[0], QStringLiteral("Y01|王五|3|2|45|134"));
    // Only the counts are compared here; the totals below settle the rest of the row, since 151.6
    // - 45 leaves a quantity of 106.6.
    QVERIFY2(rows[1].startsWith(QStringLiteral("Y02|赵六|2|2|")), qPrintable(rows[1]));
    const QStringList titles{"业务员编号", "业务员名称", "发票数", "客户数", "数量", "金额"};
    for (int c = 0; c < titles.size(); ++c)
        QCOMPARE(Frmywyhzresult->DBGrid1->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    // This is 0.1 more than in goodsSummaryExactRows(), because that query was limited to
    // classification 01 and this one takes in the goods of 02 as well.
    QCOMPARE(Frmywyhzresult->Label1->text(), QStringLiteral("151.6"));
    QCOMPARE(Frmywyhzresult->Label2->text(), QStringLiteral("355.05"));
}

void GoodsAndSalespersons::startAfterEndIsRefused_data()
{
    QTest::addColumn<bool>("goods");
    QTest::newRow("goods") << true;
    QTest::newRow("salespersons") << false;
}

// One test covers both dialogs. A range that ends before it starts must raise one error that names
// both dates, run no query and leave the dialog open.
void GoodsAndSalespersons::startAfterEndIsRefused()
{
    QFETCH(bool, goods);
    const QDate from(2024, 3, 1), to(2024, 2, 1);
    ClientDataSet *rows = goods ? dm->ClientDataSetchhz : dm->ClientDataSetywyhz;
    // Closed beforehand, so that an active data set after the click can only mean that the query
    // was run.
    rows->close();
    if (goods)
        runGoods(from, to, QStringLiteral("01"), QStringLiteral("C001"));
    else
        runSalespersons(from, to, QStringLiteral("Y01"));
    QCOMPARE(m_recorder.shown().size(), 1);
    QCOMPARE(m_recorder.shown().first().kind, Dialogs::Kind::ErrorReport);
    const QString text = m_recorder.shown().first().text;
    QVERIFY2(text.contains(QStringLiteral("2024-03-01")) && text.contains(QStringLiteral("2024-02-01")),
             qPrintable(text));
    // Nothing ran; the dialog stays with every entry for correction.
    QVERIFY(!rows->active());
    QVERIFY(goods ? !Frmchhzresult : !Frmywyhzresult);
    // The two dialogs are different classes, so both pointers are cast to QDialog to give the
    // conditional expression one type.
    QDialog *dialog = goods ? static_cast<QDialog *>(Frmchhzquery) : static_cast<QDialog *>(Frmywyhzquery);
    QVERIFY(dialog->isVisible());
    if (goods) {
        QCOMPARE(Frmchhzquery->dp1->date(), from);
        QCOMPARE(Frmchhzquery->dp2->date(), to);
        QCOMPARE(Frmchhzquery->Edit1->text(), QStringLiteral("01"));
        QCOMPARE(Frmchhzquery->Edit2->text(), QStringLiteral("C001"));
    } else {
        QCOMPARE(Frmywyhzquery->dp1->date(), from);
        QCOMPARE(Frmywyhzquery->Edit1->text(), QStringLiteral("Y01"));
    }
    // The refused dialog is still open, so the test has to end it itself.
    dialog->reject();
}

void GoodsAndSalespersons::doubleClickPicksAClassification()
{
    Frmchhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmchhzquery));
    // Emptied first, so that the code found in the entry later can only come from the look-up.
    Frmchhzquery->Edit1->clear();
    QStringList nodes;
    // The look-up is modal, so the double click below returns only after it closes. The timer must
    // therefore be set first; it fires inside the look-up's own event loop. If no such look-up is
    // active, nodes stays empty and the comparison below fails.
    QTimer::singleShot(0, this, [&nodes] {
        auto *lookup = qobject_cast<TFrmchflquery *>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        // The iterator walks depth first, each parent before its children, which is the order the
        // tree shows when fully expanded.
        for (QTreeWidgetItemIterator it(lookup->TreeView1); *it; ++it)
            nodes << (*it)->text(0);
        // Without MatchRecursive only top-level items are searched, and this node lies two levels
        // below the root.
        const QList<QTreeWidgetItem *> found =
            lookup->TreeView1->findItems(QStringLiteral("(01-002) 水"), Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty()) {
            // Closing the look-up on failure lets the double click return; otherwise the test
            // would hang in the modal loop.
            lookup->reject();
            return;
        }
        lookup->TreeView1->setCurrentItem(found.first());
        lookup->BitBtn1->click();
    });
    QTest::mouseDClick(Frmchhzquery->Edit1, Qt::LeftButton);
    QCOMPARE(nodes, (QStringList{"存货分类", "(01) 饮料", "(01-001) 碳酸饮料", "(01-002) 水", "(02) 果汁类",
                                 "(02-001) 果汁", "(03) 空类"}));
    // The tree shows "(01-002) 水", but the entry receives the bare code.
    QCOMPARE(Frmchhzquery->Edit1->text(), QStringLiteral("01-002"));
    Frmchhzquery->BitBtn2->click();
}

// The look-up uses a goods data set that other code shares through dm. The test notes its filter,
// picks one goods and then checks that the set is closed again with the filter text and the switch
// unchanged.
void GoodsAndSalespersons::doubleClickPicksGoodsAndLeavesTheGoodsSetAsItWas()
{
    ClientDataSet *goods = dm->ClientDataSetch;
    goods->close();
    const QString filter = goods->filter();
    const bool filtered = goods->filtered();
    Frmchhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmchhzquery));
    // -1 tells a look-up that never opened from one that offered no rows.
    int offered = -1;
    QTimer::singleShot(0, this, [&offered] {
        auto *lookup = qobject_cast<TfrmClbm_Fzlr *>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        offered = lookup->DBGrid1->model()->rowCount();
        // Column 1 holds the goods code. Selecting with Rows widens the one index to its whole
        // row, and ClearAndSelect drops whatever was selected before.
        for (int row = 0; row < offered; ++row) {
            if (lookup->DBGrid1->model()->data(lookup->DBGrid1->model()->index(row, 1)).toString() == "C003")
                lookup->DBGrid1->selectionModel()->select(lookup->DBGrid1->model()->index(row, 1),
                                                          QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        }
        lookup->BitBtn1->click();
    });
    QTest::mouseDClick(Frmchhzquery->Edit2, Qt::LeftButton);
    QCOMPARE(offered, 4); // every goods row, whatever the catalogue's filter
    QCOMPARE(Frmchhzquery->Edit2->text(), QStringLiteral("C003"));
    QVERIFY(!goods->active());
    QCOMPARE(goods->filter(), filter);
    QCOMPARE(goods->filtered(), filtered);
    Frmchhzquery->BitBtn2->click();
}

// The salesperson look-up is one shared window that writes to whichever entry setCodeEdit() names.
// It is pointed at another entry beforehand, to show that the query dialog borrows it and then
// restores the earlier target.
void GoodsAndSalespersons::doubleClickPicksASalesperson()
{
    QLineEdit elsewhere;
    Frmywyquery->setCodeEdit(&elsewhere);
    Frmywyhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmywyhzquery));
    bool seen = false;
    QTimer::singleShot(0, this, [&seen] {
        auto *lookup = qobject_cast<TFrmywyquery *>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        seen = true;
        // The list items begin with the code and go on with more text, so the search compares only
        // the start.
        const QList<QListWidgetItem *> items = lookup->ListBox1->findItems(QStringLiteral("Y02"), Qt::MatchStartsWith);
        if (items.isEmpty()) {
            lookup->reject();
            return;
        }
        lookup->ListBox1->setCurrentItem(items.first());
        lookup->BitBtn1->click();
    });
    QTest::mouseDClick(Frmywyhzquery->Edit1, Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(Frmywyhzquery->Edit1->text(), QStringLiteral("Y02"));
    // The code went to the dialog's entry and not to the look-up's earlier target.
    QCOMPARE(elsewhere.text(), QString());
    QCOMPARE(Frmywyquery->codeEdit(), &elsewhere); // lent, then given back
    // The look-up outlives this function while elsewhere does not, so the pointer is taken back
    // before it dangles.
    Frmywyquery->setCodeEdit(nullptr);
    Frmywyhzquery->BitBtn2->click();
}

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it,
// in this same file.
REPORTS_TEST_MAIN(GoodsAndSalespersons)
#include "tst_reports_goodsandsalespersons.moc"
