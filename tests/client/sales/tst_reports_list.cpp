// The sales-order list: query dialog and result window, offscreen, against a real
// server over seeded invoices; every listing is compared with the same selection
// run directly on the database.
#include "ReportsKit.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "RowShading.h"
#include "TFrmxsdquery.h"
#include "TFrmxsdresult.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <functional>

using namespace reports;

using Fill = std::function<void(TFrmxsdquery *)>;
// A std::function needs this declaration before it can be a test data column. It must stand at
// global scope and ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(Fill)

namespace {
// The list leaves out invoices numbered with a blank, although the summaries count them, so the
// expected selection excludes them too. Each data row's condition is added with "and" and can only
// narrow the year.
const QString kYear = QStringLiteral("xsdid<>' ' and rq>='2024-01-01' and rq<='2024-12-31'");

// Kept apart from filling, because showing the dialog has effects of its own, such as refilling
// the operator list. Its QVERIFY ends only this helper, not the calling test.
void showDialog()
{
    Frmxsdquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmxsdquery));
}

// The dialog keeps its dates from one use to the next, so a test that depends on a range has to
// set it or it inherits the last one.
void fillYear(TFrmxsdquery *q)
{
    q->dp1->setDate(QDate(2024, 1, 1));
    q->dp2->setDate(QDate(2024, 12, 31));
}

void clickOk()
{
    QTest::mouseClick(Frmxsdquery->BitBtn1, Qt::LeftButton);
}

// Counts by widget type, because the MDI area may hold other windows too; qobject_cast gives null
// for those.
int resultWindowCount()
{
    int count = 0;
    for (QMdiSubWindow *sub : MainForm->mdiArea()->subWindowList())
        if (qobject_cast<TFrmxsdresult *>(sub->widget()))
            ++count;
    return count;
}

// Samples near the top right corner, because the middle of a cell may hold text. A cell with its
// right edge at 99 and its top at 20 is read at (96, 22). The cell has to be visible inside the
// image.
QColor pixelIn(const QImage &image, const QRect &cell)
{
    return image.pixelColor(cell.right() - 3, cell.top() + 2);
}
} // namespace

class ReportList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<ReportsKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void cleanup();

    void conditions_data();
    void conditions();
    void operatorListRefilledOnEveryShowing();
    void entriesClearedAfterOkDatesKept();
    void entryThatIsNoNumber_data();
    void entryThatIsNoNumber();
    void openWindowFollowsNewQuery();
    void cellColours();
    void closingDeactivatesTheList();

private:
    std::unique_ptr<ReportsKit> m_kit;
    Dialogs::Recorder m_recorder;
};

// Runs after every data row as well, and clears the messages last so that those raised while
// closing go too.
void ReportList::cleanup()
{
    m_kit->closeWindows();
    m_recorder.clear();
}

// Each row pairs a change to the dialog with the SQL that should mean the same. The change is
// applied after fillYear(), so a row states only what differs from the whole year.
void ReportList::conditions_data()
{
    QTest::addColumn<Fill>("fill");
    QTest::addColumn<QString>("where");
    auto row = [](const char *name, Fill fill, const QString &where) { QTest::newRow(name) << fill << where; };
    row("dates only", [](TFrmxsdquery *) {}, QStringLiteral("1=1"));
    row("operator", [](TFrmxsdquery *q) { q->ComboBox1->setEditText(QStringLiteral("李四")); },
        QStringLiteral("username='李四'"));
    row("january", [](TFrmxsdquery *q) { q->dp2->setDate(QDate(2024, 1, 31)); }, QStringLiteral("rq<='2024-01-31'"));
    // Both ends of the range are inclusive, so the same day twice selects that day and not an
    // empty span.
    row("one day", [](TFrmxsdquery *q) { q->dp1->setDate(QDate(2024, 10, 1)); q->dp2->setDate(QDate(2024, 10, 1)); },
        QStringLiteral("rq='2024-10-01'"));
    row("invoice from", [](TFrmxsdquery *q) { q->Edit3->setText(QStringLiteral("XS002")); },
        QStringLiteral("xsdid>='XS002'"));
    row("invoice to", [](TFrmxsdquery *q) { q->Edit4->setText(QStringLiteral("XS002")); },
        QStringLiteral("xsdid<='XS002'"));
    row("customer", [](TFrmxsdquery *q) { q->Edit5->setText(QStringLiteral("K01")); }, QStringLiteral("khid='K01'"));
    // A single blank is not trimmed away: it asks for invoices whose customer code is blank, where
    // an empty entry would set no condition.
    row("customer blank", [](TFrmxsdquery *q) { q->Edit5->setText(QStringLiteral(" ")); },
        QStringLiteral("khid=' '"));
    row("salesperson", [](TFrmxsdquery *q) { q->Edit6->setText(QStringLiteral("Y02")); }, QStringLiteral("ywyid='Y02'"));
    row("goods", [](TFrmxsdquery *q) { q->Edit7->setText(QStringLiteral("C001")); }, QStringLiteral("chid='C001'"));
    row("quantity from", [](TFrmxsdquery *q) { q->Edit8->setText(QStringLiteral("2.5")); },
        QStringLiteral("quantity1>=2.5"));
    row("quantity to", [](TFrmxsdquery *q) { q->Edit9->setText(QStringLiteral("9")); },
        QStringLiteral("quantity1<=9"));
    row("amount from", [](TFrmxsdquery *q) { q->Edit10->setText(QStringLiteral("12")); },
        QStringLiteral("money1>=12"));
    // Blanks around a number are accepted, although entryThatIsNoNumber() shows that blanks alone
    // are refused.
    row("amount to", [](TFrmxsdquery *q) { q->Edit11->setText(QStringLiteral(" 35 ")); },
        QStringLiteral("money1<=35"));
    // Fills every entry at once, to show that the conditions are joined with "and" and do not
    // replace each other. At least one line has to satisfy them all.
    row("all together",
        [](TFrmxsdquery *q) {
            q->ComboBox1->setEditText(QStringLiteral("张三"));
            q->dp2->setDate(QDate(2024, 2, 10));
            q->Edit3->setText(QStringLiteral("XS001"));
            q->Edit4->setText(QStringLiteral("XS003"));
            q->Edit5->setText(QStringLiteral("K01"));
            q->Edit6->setText(QStringLiteral("Y01"));
            q->Edit7->setText(QStringLiteral("C001"));
            q->Edit8->setText(QStringLiteral("1"));
            q->Edit9->setText(QStringLiteral("10"));
            q->Edit10->setText(QStringLiteral("3"));
            q->Edit11->setText(QStringLiteral("35"));
        },
        QStringLiteral("username='张三' and rq<='2024-02-10' and xsdid between 'XS001' and 'XS003' and khid='K01' "
                       "and ywyid='Y01' and chid='C001' and quantity1 between 1 and 10 and money1 between 3 and 35"));
    row("no match", [](TFrmxsdquery *q) { q->Edit5->setText(QStringLiteral("K99")); }, QStringLiteral("khid='K99'"));
    // The whole entry must be taken as one customer code with its quotes doubled, which matches
    // nobody. If the first quote ended the literal, the rest would become an "or" that is always
    // true, and the list would not be empty.
    row("quote in a code", [](TFrmxsdquery *q) { q->Edit5->setText(QStringLiteral("K01' or '1'='1")); },
        QStringLiteral("khid='K01'' or ''1''=''1'"));
}

// The order matters: show, set the year, apply the row's change, then OK. Rows, both labels and
// the main form's two totals are all compared with the same direct selection.
void ReportList::conditions()
{
    QFETCH(Fill, fill);
    QFETCH(QString, where);
    showDialog();
    fillYear(Frmxsdquery);
    fill(Frmxsdquery);
    clickOk();
    QVERIFY(m_recorder.shown().isEmpty());
    QVERIFY(!Frmxsdquery->isVisible());
    QVERIFY(Frmxsdresult);

    const QString selection = kYear + QStringLiteral(" and ") + where;
    const QStringList expected = directRows(m_kit->server(), QStringLiteral("select * from xsdview where ") + selection);
    QCOMPARE(gridRows(Frmxsdresult->DBGrid1), expected);
    const QString sl = totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + selection));
    const QString je = totalText(directValue(m_kit->server(), "select sum(money1) from xsdview where " + selection));
    QCOMPARE(Frmxsdresult->Label1->text(), sl);
    QCOMPARE(Frmxsdresult->Label2->text(), je);
    // The totals are kept on the main form as well as in the window, and both must hold the same
    // text.
    QCOMPARE(MainForm->TotalSl, sl);
    QCOMPARE(MainForm->TotalJe, je);
    // The two rows meant to find nothing must do so, with empty totals in place of a zero; every
    // other row must find something.
    if (QByteArray(QTest::currentDataTag()) == "no match" || QByteArray(QTest::currentDataTag()) == "quote in a code") {
        QVERIFY(expected.isEmpty());
        QVERIFY(sl.isEmpty() && je.isEmpty());
    } else {
        QVERIFY(!expected.isEmpty()); // the seed must make every other row mean something
    }
}

// The second showing is the one that matters: a list that is added to without being cleared would
// then hold four names.
void ReportList::operatorListRefilledOnEveryShowing()
{
    for (int showing = 0; showing < 2; ++showing) {
        Frmxsdquery->ComboBox1->setEditText(QStringLiteral("王"));
        showDialog();
        QStringList listed;
        for (int i = 0; i < Frmxsdquery->ComboBox1->count(); ++i)
            listed.append(Frmxsdquery->ComboBox1->itemText(i));
        // Sorted because the test does not fix the order in which the operators are listed.
        listed.sort();
        QCOMPARE(listed, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        QCOMPARE(Frmxsdquery->ComboBox1->currentText(), QStringLiteral("王")); // the typed text stays
        Frmxsdquery->BitBtn2->click();
        QVERIFY(!Frmxsdquery->isVisible());
    }
    QVERIFY(!Frmxsdresult); // Cancel runs nothing
}

// A successful OK empties the text entries but keeps the dates for the next query. The test fills
// every entry, so that each one has something to lose.
void ReportList::entriesClearedAfterOkDatesKept()
{
    showDialog();
    Frmxsdquery->dp1->setDate(QDate(2024, 1, 6));
    Frmxsdquery->dp2->setDate(QDate(2024, 2, 10));
    Frmxsdquery->ComboBox1->setEditText(QStringLiteral("张三"));
    const QList<QLineEdit *> edits{Frmxsdquery->Edit3, Frmxsdquery->Edit4, Frmxsdquery->Edit5,
                                   Frmxsdquery->Edit6, Frmxsdquery->Edit7, Frmxsdquery->Edit8,
                                   Frmxsdquery->Edit9, Frmxsdquery->Edit10, Frmxsdquery->Edit11};
    // Matched to edits by position. The bounds are wide on purpose ("A" to "ZZ", 0 to 1000), so
    // only the dates, the operator, the customer, the salesperson and the goods narrow the result.
    const QStringList typed{"A", "ZZ", "K03", "Y01", "C002", "0", "1000", "0", "1000"};
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(typed[i]);
    clickOk();
    QVERIFY(Frmxsdresult);
    QCOMPARE(Frmxsdresult->DBGrid1->model()->rowCount(), 1); // XS003's C002 line
    showDialog();
    for (QLineEdit *edit : edits)
        QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
    QCOMPARE(Frmxsdquery->ComboBox1->currentText(), QString());
    QCOMPARE(Frmxsdquery->ComboBox1->count(), 2); // refilled once, no duplicates
    QCOMPARE(Frmxsdquery->dp1->date(), QDate(2024, 1, 6));
    QCOMPARE(Frmxsdquery->dp2->date(), QDate(2024, 2, 10));
}

void ReportList::entryThatIsNoNumber_data()
{
    // The number of the entry is stored, not a pointer to it; the test turns 8 to 11 into an index
    // from 0 to 3.
    QTest::addColumn<int>("edit"); // 8..11
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("quantity letters") << 8 << "abc" << "数量";
    QTest::newRow("quantity blanks") << 9 << "  " << "数量";
    QTest::newRow("amount with unit") << 10 << "12元" << "金额";
    // A comma is not taken as a decimal sign, so "2,5" is refused and not read as 2.5.
    QTest::newRow("amount comma") << 11 << "2,5" << "金额";
}

// A bad number must raise one error naming the quantity or the amount, open no window and leave
// the data set closed. The date refusal of the summary dialogs differs in that those stay open.
void ReportList::entryThatIsNoNumber()
{
    QFETCH(int, edit);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QLineEdit *numberEdit = QList<QLineEdit *>{Frmxsdquery->Edit8, Frmxsdquery->Edit9, Frmxsdquery->Edit10,
                                               Frmxsdquery->Edit11}[edit - 8];
    showDialog();
    fillYear(Frmxsdquery);
    Frmxsdquery->Edit5->setText(QStringLiteral("K01"));
    numberEdit->setText(text);
    // A marker text that no query would produce, so that any write to the total shows up below.
    MainForm->TotalSl = QStringLiteral("untouched");
    clickOk();

    QCOMPARE(m_recorder.shown().size(), 1);
    const Dialogs::Shown box = m_recorder.shown().first();
    QVERIFY(box.kind == Dialogs::Kind::ErrorReport);
    QVERIFY2(box.text.contains(caption), qPrintable(box.text));
    QVERIFY(!Frmxsdquery->isVisible()); // OK ends the dialog all the same
    QVERIFY(!Frmxsdresult);
    QVERIFY(!dm->ClientDataSetxsdview->active());
    QCOMPARE(MainForm->TotalSl, QStringLiteral("untouched"));
    // Refused entries are kept, unlike those of a successful query, so the user can correct them
    // at the next showing.
    QCOMPARE(numberEdit->text(), text);
    QCOMPARE(Frmxsdquery->Edit5->text(), QStringLiteral("K01"));
    // The dialog lives on after this test with its entries intact, so they are cleared here to
    // keep them out of the next one.
    numberEdit->clear();
    Frmxsdquery->Edit5->clear();
}

void ReportList::openWindowFollowsNewQuery()
{
    showDialog();
    fillYear(Frmxsdquery);
    clickOk();
    // A QPointer turns null when its window is destroyed, so the comparison below fails if the
    // second query replaced the window.
    QPointer<TFrmxsdresult> first = Frmxsdresult;
    QVERIFY(first);
    const QString allSl = first->Label1->text();

    showDialog();
    // The year is not set again; this query relies on the dates the dialog kept from the first
    // one.
    Frmxsdquery->Edit7->setText(QStringLiteral("C003"));
    clickOk();
    QCOMPARE(Frmxsdresult, first.data());
    QCOMPARE(resultWindowCount(), 1);
    const QString selection = kYear + QStringLiteral(" and chid='C003'");
    QCOMPARE(gridRows(first->DBGrid1), directRows(m_kit->server(), "select * from xsdview where " + selection));
    QCOMPARE(first->Label1->text(), totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + selection)));
    // Makes sure the two selections differ, because a window still showing the old total would
    // otherwise go unnoticed.
    QVERIFY(first->Label1->text() != allSl);
}

// Renders the grid and reads single pixels to check the two alternating row colours and the colour
// of the selected cell.
void ReportList::cellColours()
{
    showDialog();
    fillYear(Frmxsdquery);
    clickOk();
    DBGrid *grid = Frmxsdresult->DBGrid1;
    // The checks below use rows 0 to 2, so three rows are needed.
    QVERIFY(grid->model()->rowCount() >= 3);
    const QModelIndex selected = grid->model()->index(1, 2);
    grid->setCurrentIndex(selected);
    // Takes the focus away so that no focus frame is drawn into the sampled cell.
    grid->clearFocus();
    // The viewport is grabbed and not the whole grid, because visualRect() gives positions
    // relative to the viewport.
    const QImage image = grid->viewport()->grab().toImage();
    const QColor odd = QColor::fromRgb(RowShading::kOddRow);
    const QColor even = QColor::fromRgb(RowShading::kEvenRow);
    QCOMPARE(odd, QColor(251, 251, 227));
    QCOMPARE(even, QColor(226, 228, 191));
    // Rows are counted from one for the colours, so model row 0 is the first odd row.
    QCOMPARE(pixelIn(image, grid->visualRect(grid->model()->index(0, 0))), odd);
    QCOMPARE(pixelIn(image, grid->visualRect(grid->model()->index(0, 2))), odd);
    QCOMPARE(pixelIn(image, grid->visualRect(grid->model()->index(1, 0))), even);
    QCOMPARE(pixelIn(image, grid->visualRect(grid->model()->index(1, 3))), even);
    QCOMPARE(pixelIn(image, grid->visualRect(grid->model()->index(2, 2))), odd);
    // Only the selected cell turns red; the checks of row 1 above show that its neighbours keep
    // the row colour.
    QCOMPARE(pixelIn(image, grid->visualRect(selected)), QColor(255, 0, 0));
}

void ReportList::closingDeactivatesTheList()
{
    showDialog();
    fillYear(Frmxsdquery);
    clickOk();
    QVERIFY(Frmxsdresult);
    QVERIFY(dm->ClientDataSetxsdview->active());
    QTest::mouseClick(Frmxsdresult->n_exit, Qt::LeftButton);
    // Windows deleted with deleteLater() go only when the event loop handles the request. This
    // handles it at once, so that the pointer can be checked on the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Frmxsdresult);
    QVERIFY(!dm->ClientDataSetxsdview->active());
    QCOMPARE(resultWindowCount(), 0);
}

// As the Q_OBJECT class is defined here, its moc output is included below it.
REPORTS_TEST_MAIN(ReportList)
#include "tst_reports_list.moc"
