// The operator manual: F1 in a window opens the help window at that window's
// chapter, also above a modal dialog; the contents and the search find chapters.
#include "ReportsKit.h"

#include "DBGrid.h"
#include "Dialogs.h"
#include "HelpChapters.h"
#include "HelpKey.h"
#include "TFrmchhzquery.h"
#include "TFrmchhzresult.h"
#include "TFrmxsdquery.h"
#include "THelpWindow.h"
#include "TMainForm.h"

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

using namespace reports;

// One kit, one recorder and one help window serve all tests, so cleanup() puts back what a test
// leaves behind. The tests press F1 in various windows and then ask the help window which chapter
// it shows.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_kit = std::make_unique<ReportsKit>();
        HelpKey::install();
    }
    void cleanupTestCase() { m_kit.reset(); }
    void cleanup();

    void everyChapterIsShipped();
    void f1OpensTheChapterOfTheFocusedWindow_data();
    void f1OpensTheChapterOfTheFocusedWindow();
    void f1AboveAModalDialog();
    void contentsAndSearch();

private:
    std::unique_ptr<ReportsKit> m_kit;
    Dialogs::Recorder m_recorder;
};

void TestHelp::cleanup()
{
    // The help window outlives a test and is only hidden; instance() may be null when no test has
    // opened it yet. Hidden here, its being visible in the next test proves that F1 showed it.
    if (THelpWindow *help = THelpWindow::instance())
        help->hide();
    m_kit->closeWindows();
    // The recorder is a member and lives through the run. It is cleared last, so boxes raised
    // while closing windows do not count for the next test.
    m_recorder.clear();
}

void TestHelp::everyChapterIsShipped()
{
    for (const HelpChapters::Chapter &chapter : HelpChapters::all()) {
        // The chapter's id is its file name: "invoice" is looked up as ":/manual/invoice.html" in
        // the program's resources.
        QFile page(QStringLiteral(":/manual/%1.html").arg(chapter.id));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(chapter.id));
        const QString html = QString::fromUtf8(page.readAll());
        // The page's heading is the chapter's title in the contents.
        QVERIFY2(chapter.id == HelpChapters::Contents || html.contains(QStringLiteral("<h1>%1</h1>").arg(chapter.title)),
                 qPrintable(chapter.id));
    }
}

void TestHelp::f1OpensTheChapterOfTheFocusedWindow_data()
{
    // The first column only picks the branch that opens the window. The goods summary dialog and
    // its result window share one chapter.
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QString>("chapter");
    QTest::newRow("sales-order list dialog") << QByteArray("list") << QStringLiteral("list");
    QTest::newRow("goods summary dialog") << QByteArray("goods") << QStringLiteral("summary");
    QTest::newRow("goods summary result inside the main window") << QByteArray("result") << QStringLiteral("summary");
    QTest::newRow("main window") << QByteArray("main") << QStringLiteral("main");
}

void TestHelp::f1OpensTheChapterOfTheFocusedWindow()
{
    QFETCH(QByteArray, window);
    QFETCH(QString, chapter);
    QWidget *focus = nullptr;
    if (window == "list") {
        Frmxsdquery->show();
        // A widget gets the keyboard focus only in an active window, so each branch waits for that
        // before the key is sent.
        QVERIFY(QTest::qWaitForWindowActive(Frmxsdquery));
        focus = Frmxsdquery->Edit3;
    } else if (window == "goods") {
        Frmchhzquery->show();
        QVERIFY(QTest::qWaitForWindowActive(Frmchhzquery));
        focus = Frmchhzquery->Edit2;
    } else if (window == "result") {
        Frmchhzquery->show();
        // The seeded invoices lie in 2024, so the query covers that year.
        Frmchhzquery->dp1->setDate(QDate(2024, 1, 1));
        Frmchhzquery->dp2->setDate(QDate(2024, 12, 31));
        Frmchhzquery->BitBtn1->click();
        QVERIFY(Frmchhzresult);
        // The result is a child inside the main window, so it is the main window that becomes
        // active.
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        focus = Frmchhzresult->DBGrid1;
    } else {
        MainForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(MainForm));
        focus = MainForm;
    }
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_F1);
    THelpWindow *help = THelpWindow::instance();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QVERIFY(m_recorder.shown().isEmpty());
    // Chapter, page and marked contents entry must agree: for "summary" the page is "summary.html"
    // and the entry's data "summary".
    QCOMPARE(help->chapter(), chapter);
    QCOMPARE(help->Browser->source().fileName(), chapter + QStringLiteral(".html"));
    QCOMPARE(help->Contents->currentItem()->data(Qt::UserRole).toString(), chapter);
    QVERIFY(!help->Browser->toPlainText().isEmpty());
}

void TestHelp::f1AboveAModalDialog()
{
    QString chapter;
    bool usable = false;
    // exec() below does not return until the dialog closes, so the steps are queued first and run
    // inside its event loop. Results go into the two locals and are compared afterwards: a failing
    // check in here would leave only the lambda, skip reject() and keep the dialog open.
    QTimer::singleShot(0, this, [&] {
        if (QApplication::activeModalWidget() != Frmchhzquery)
            return;
        Frmchhzquery->Edit1->setFocus();
        QTest::keyClick(Frmchhzquery->Edit1, Qt::Key_F1);
        if (THelpWindow *help = THelpWindow::instance()) {
            chapter = help->chapter();
            // A window the modal dialog does not block: one of its own.
            usable = help->isVisible() && help->window()->parentWidget() == Frmchhzquery;
        }
        // Ends exec(), so the checks after it can run.
        Frmchhzquery->reject();
    });
    Frmchhzquery->exec();
    QCOMPARE(chapter, QStringLiteral("summary"));
    QVERIFY(usable);
}

void TestHelp::contentsAndSearch()
{
    THelpWindow *help = THelpWindow::showChapter(HelpChapters::Contents, MainForm);
    QCOMPARE(help->Contents->count(), HelpChapters::all().size());
    // A click in the contents opens the chapter.
    QListWidgetItem *invoice = help->Contents->findItems(QStringLiteral("8 销售开票与审核"), Qt::MatchExactly).value(0);
    // value(0) gives null when no entry has exactly this title.
    QVERIFY(invoice);
    // The item's rectangle is in the viewport's coordinates, so the click goes to the viewport and
    // not to the list.
    QTest::mouseClick(help->Contents->viewport(), Qt::LeftButton, {},
                      help->Contents->visualItemRect(invoice).center());
    QCOMPARE(help->chapter(), QStringLiteral("invoice"));
    // F1 in the help window leaves the chapter on show.
    QTest::keyClick(help->SearchEdit, Qt::Key_F1);
    QCOMPARE(help->chapter(), QStringLiteral("invoice"));
    // The search lists the chapters that hold every word.
    const QStringList both = help->search(QStringLiteral("已审核 删除"));
    QVERIFY2(both.contains(QStringLiteral("invoice")), qPrintable(both.join(u',')));
    // The search takes the words together, so a chapter lacking one of them must stay out.
    QVERIFY(!both.contains(QStringLiteral("login")));
    QCOMPARE(help->SearchHits->count(), both.size());
    QVERIFY(help->search(QStringLiteral("没有这个词语xyz")).isEmpty());
    // search() returns nothing, yet the list shows one entry, the notice; the two counts agree
    // only when there are hits.
    QCOMPARE(help->SearchHits->count(), 1); // "没有找到…"
    // Enter opens the best chapter and marks the word in it.
    help->openChapter(QStringLiteral("login"));
    // Started from the login chapter, so that arriving at "print" can only come from the search.
    help->SearchEdit->setText(QStringLiteral("大写金额"));
    QTest::keyClick(help->SearchEdit, Qt::Key_Return);
    QCOMPARE(help->chapter(), QStringLiteral("print"));
    QCOMPARE(help->Browser->textCursor().selectedText(), QStringLiteral("大写金额"));
}

REPORTS_TEST_MAIN(TestHelp)
#include "tst_help.moc"
