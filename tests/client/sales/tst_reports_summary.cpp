// The customer sales summary: query dialog, customer look-up and result window,
// offscreen, against a real server over seeded invoices.
#include "ReportsKit.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "LookupResults.h"
#include "TFrmkhhzquery.h"
#include "TFrmkhhzresult.h"
#include "TFrmkhquery.h"
#include "TFrmxsdquery.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace reports;

namespace {
// The fields are filled after show() because showing the dialog empties the customer code. Both
// dates are set on each call, since the dialog keeps those of the run before. A failing QVERIFY
// ends this helper but not the test that called it.
void runSummary(const QDate &from, const QDate &to, const QString &khid)
{
    Frmkhhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmkhhzquery));
    Frmkhhzquery->dp1->setDate(from);
    Frmkhhzquery->dp2->setDate(to);
    Frmkhhzquery->Edit1->setText(khid);
    QTest::mouseClick(Frmkhhzquery->BitBtn1, Qt::LeftButton);
}
} // namespace

class ReportSummary : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<ReportsKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void cleanup();

    void summary_data();
    void summary();
    void customersOfOneNameShareARow();
    void showingEmptiesTheCodeAndKeepsTheDates();
    void doubleClickPicksACustomer();
    void listDialogLeavesAnOpenSummaryAlone();
    void closingLeavesTheSummaryOpen();

private:
    std::unique_ptr<ReportsKit> m_kit;
    // Collects messages during a test, so a test can require that none was shown.
    Dialogs::Recorder m_recorder;
};

// Each test starts without a result window and with an empty recorder, so a message from one test
// can't fail the check in another.
void ReportSummary::cleanup()
{
    m_kit->closeWindows();
    m_recorder.clear();
}

// Each row pairs the input for the dialog with the condition that must select the same customers
// directly; the dates are added to it in the test.
void ReportSummary::summary_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("khid");
    QTest::addColumn<QString>("where");
    const QDate jan1(2024, 1, 1), dec31(2024, 12, 31);
    QTest::newRow("all customers") << jan1 << dec31 << QString() << QStringLiteral("1=1");
    // Blanks alone count as no code, so all customers are expected.
    QTest::newRow("blank-only code") << jan1 << dec31 << QStringLiteral("   ") << QStringLiteral("1=1");
    QTest::newRow("one customer") << jan1 << dec31 << QStringLiteral("K01") << QStringLiteral("khid='K01'");
    // A blank before a code is kept and not trimmed: ' K01' matches no customer, and the result
    // must be empty.
    QTest::newRow("code with a leading blank") << jan1 << dec31 << QStringLiteral(" K01") << QStringLiteral("khid=' K01'");
    QTest::newRow("first quarter") << jan1 << QDate(2024, 3, 31) << QString() << QStringLiteral("1=1");
    QTest::newRow("across the year end") << QDate(2023, 12, 31) << QDate(2024, 1, 5) << QString() << QStringLiteral("1=1");
    QTest::newRow("no line in range") << QDate(2030, 1, 1) << QDate(2030, 12, 31) << QString() << QStringLiteral("1=1");
}

void ReportSummary::summary()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, khid);
    QFETCH(QString, where);
    runSummary(from, to, khid);
    // An empty result must not bring up a message either; the window opens with no rows.
    QVERIFY(m_recorder.shown().isEmpty());
    QVERIFY(!Frmkhhzquery->isVisible());
    QVERIFY(Frmkhhzresult);
    // Month and day are padded to two digits, as in 2024-01-05, so the dates have the form of
    // those stored. Both ends belong to the range.
    const QString selection = QStringLiteral("rq>='%1' and rq<='%2' and %3")
                                  .arg(from.toString(u"yyyy-MM-dd"), to.toString(u"yyyy-MM-dd"), where);
    // Grouped by customer name and not by code, so customers with the same name are expected in
    // one row.
    const QStringList expected = directRows(
        m_kit->server(),
        "select khname,chname,sum(quantity1),sum(money1) from xsdview where " + selection + " group by khname,chname");
    QCOMPARE(gridRows(Frmkhhzresult->DBGrid1), expected);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Works in both directions: the two named cases must be empty, and the others must have rows,
    // so that two empty lists can't pass as a match.
    QCOMPARE(expected.isEmpty(), tag == "no line in range" || tag == "code with a leading blank");
    QCOMPARE(Frmkhhzresult->Label1->text(),
             totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + selection)));
    QCOMPARE(Frmkhhzresult->Label2->text(),
             totalText(directValue(m_kit->server(), "select sum(money1) from xsdview where " + selection)));
}

void ReportSummary::customersOfOneNameShareARow()
{
    runSummary(QDate(2024, 1, 1), QDate(2024, 12, 31), QString());
    // K01 (XS001 and the blank-numbered invoice) and K03 (XS003) are both 华联超市.
    const QStringList rows = gridRows(Frmkhhzresult->DBGrid1);
    QVERIFY2(rows.contains(QStringLiteral("华联超市|可乐|16|56")), qPrintable(rows.join(QLatin1Char('\n'))));
    // The check above would also pass with a second row for the same name and goods; this one
    // requires the two customers to be merged into a single row.
    QCOMPARE(rows.filter(QStringLiteral("华联超市|可乐|")).size(), 1);
    QCOMPARE(Frmkhhzresult->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("客户名称"));
    QCOMPARE(Frmkhhzresult->DBGrid1->columnWidth(0), 105);
    QCOMPARE(Frmkhhzresult->DBGrid1->columnWidth(1), 105);
}

void ReportSummary::showingEmptiesTheCodeAndKeepsTheDates()
{
    // Leaves a code and dates other than the whole year behind, so the second show() has something
    // to empty and something to keep.
    runSummary(QDate(2024, 2, 1), QDate(2024, 2, 29), QStringLiteral("K03"));
    Frmkhhzquery->show();
    QCOMPARE(Frmkhhzquery->Edit1->text(), QString());
    QCOMPARE(Frmkhhzquery->dp1->date(), QDate(2024, 2, 1));
    QCOMPARE(Frmkhhzquery->dp2->date(), QDate(2024, 2, 29));
    Frmkhhzquery->BitBtn2->click();
    QVERIFY(!Frmkhhzquery->isVisible());
}

void ReportSummary::doubleClickPicksACustomer()
{
    Frmkhhzquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmkhhzquery));
    bool lookupSeen = false;
    // Queued before the double click, because the look-up is modal and holds up mouseDClick until
    // it closes. If it never opens, lookupSeen stays false and the test fails.
    QTimer::singleShot(0, this, [&lookupSeen] {
        auto *lookup = qobject_cast<TFrmkhquery *>(QApplication::activeModalWidget());
        if (!lookup)
            return;
        lookupSeen = true;
        const QList<QListWidgetItem *> items = lookup->ListBox1->findItems(QStringLiteral("K02"), Qt::MatchStartsWith);
        // Without such an entry the look-up is still closed, so the test fails on the empty code
        // and doesn't hang.
        if (items.isEmpty()) {
            lookup->reject();
            return;
        }
        lookup->ListBox1->setCurrentItem(items.first());
        lookup->BitBtn1->click();
    });
    QTest::mouseDClick(Frmkhhzquery->Edit1, Qt::LeftButton);
    QVERIFY(lookupSeen);
    QCOMPARE(Frmkhhzquery->Edit1->text(), QStringLiteral("K02"));
    // The picked code must also reach this global variable, not just the edit field.
    QCOMPARE(selkhid, QStringLiteral("K02"));
    Frmkhhzquery->BitBtn2->click();
}

void ReportSummary::listDialogLeavesAnOpenSummaryAlone()
{
    runSummary(QDate(2024, 1, 1), QDate(2024, 12, 31), QString());
    const QStringList before = gridRows(Frmkhhzresult->DBGrid1);
    // Rules out that the comparison below matches two empty lists.
    QVERIFY(!before.isEmpty());
    Frmxsdquery->show(); // refills its operator list
    QVERIFY(Frmxsdquery->ComboBox1->count() > 0);
    Frmxsdquery->BitBtn2->click();
    QCOMPARE(gridRows(Frmkhhzresult->DBGrid1), before);
    QVERIFY(Frmkhhzresult->Label1->text().size() > 0);
}

void ReportSummary::closingLeavesTheSummaryOpen()
{
    runSummary(QDate(2024, 1, 1), QDate(2024, 12, 31), QString());
    QVERIFY(Frmkhhzresult);
    QTest::mouseClick(Frmkhhzresult->n_exit, Qt::LeftButton);
    // The window is deleted later and not at the click, so the pending deletion is carried out
    // here. Only then can the global pointer be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Frmkhhzresult);
    // The data set belongs to dm and not to the window, so it must still be open after the window
    // is gone.
    QVERIFY(dm->ClientDataSethz->active());
}

REPORTS_TEST_MAIN(ReportSummary)
#include "tst_reports_summary.moc"
