// Message boxes through Dialogs (recorded and real) and the application-level error
// report of ReportingApplication.
#include "Dialogs.h"
#include "Error.h"
#include "QtChinese.h"
#include "ReportingApplication.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using Dialogs::Kind;
// QTest keeps each data cell by its meta type, so the types used as columns below are declared
// here, at global scope as the macro requires.
Q_DECLARE_METATYPE(Dialogs::Kind)
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

namespace {

// Calls the Dialogs function for a kind; returns confirm()'s answer (false otherwise).
bool show(Kind kind, const QString &caption, const QString &text)
{
    switch (kind) {
    case Kind::Plain: Dialogs::showMessage(text); return false;
    case Kind::Information: Dialogs::information(caption, text); return false;
    case Kind::Question: return Dialogs::confirm(caption, text);
    case Kind::Error: Dialogs::error(text); return false;
    case Kind::ErrorReport: Dialogs::reportError(text); return false;
    }
    return false;
}

// While alive, closes any modal box that stays open for two seconds, so a box shown
// by mistake fails the test instead of hanging it.
class StrayBoxCloser {
public:
    // The timeout is delivered by whatever event loop is running, which during a blocking box is
    // the box's own. The timer is a member, so leaving the test's scope cancels a pending close.
    // Being single-shot, one closer closes at most one box.
    StrayBoxCloser()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start(2000);
    }

private:
    QTimer m_timer;
};

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    // QTest does not run a slot ending in _data as a test; it calls it to fill the rows for the
    // slot with the same name before the suffix. Renaming one of a pair means renaming both.
    void recorderRecordsEachKind_data();
    void recorderRecordsEachKind();
    void confirmAnswersFromQueue();
    void innermostRecorderRecords();
    void realBoxHasIconCaptionAndButtons_data();
    void realBoxHasIconCaptionAndButtons();
    void plainBoxIsWideEnoughForItsTitle();
    void qtsOwnTextsAreChinese();
    void uncaughtErrorIsReportedAndProgramGoesOn_data();
    void uncaughtErrorIsReportedAndProgramGoesOn();
};

void TestDialogs::recorderRecordsEachKind_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expectedCaption");
    const QString app = QCoreApplication::applicationName();
    QTest::newRow("plain") << Kind::Plain << QString() << app;
    QTest::newRow("information") << Kind::Information << QStringLiteral("Varnex系统") << QStringLiteral("Varnex系统");
    // An empty caption is expected to stay empty here; it is not replaced by the application name,
    // unlike the caption of a plain message.
    QTest::newRow("information, empty caption") << Kind::Information << QString() << QString();
    QTest::newRow("question") << Kind::Question << QStringLiteral("Tolvik系统") << QStringLiteral("Tolvik系统");
    QTest::newRow("error") << Kind::Error << QString() << QStringLiteral("Error");
    QTest::newRow("error report") << Kind::ErrorReport << QString() << app;
}

void TestDialogs::recorderRecordsEachKind()
{
    QFETCH(Kind, kind);
    QFETCH(QString, caption);
    QFETCH(QString, expectedCaption);
    StrayBoxCloser closer;
    Dialogs::Recorder recorder;
    show(kind, caption, QStringLiteral("请确认是否要删除"));
    QVERIFY2(!QApplication::activeModalWidget(), "a box was shown while recording");
    // QCOMPARE returns from the test on failure, so checking the size first keeps at(0) from being
    // reached with an empty list.
    QCOMPARE(recorder.shown().size(), 1);
    QCOMPARE(recorder.shown().at(0).kind, kind);
    QCOMPARE(recorder.shown().at(0).caption, expectedCaption);
    QCOMPARE(recorder.shown().at(0).text, QStringLiteral("请确认是否要删除"));
}

void TestDialogs::confirmAnswersFromQueue()
{
    Dialogs::Recorder recorder;
    // Answers are used in the order queued: the first three questions get true, false, true, and
    // the fourth finds nothing left.
    recorder.answer(true);
    recorder.answer(false);
    recorder.answer(true);
    QCOMPARE(Dialogs::confirm(QStringLiteral("c"), QStringLiteral("1")), true);
    QCOMPARE(Dialogs::confirm(QStringLiteral("c"), QStringLiteral("2")), false);
    QCOMPARE(Dialogs::confirm(QStringLiteral("c"), QStringLiteral("3")), true);
    QCOMPARE(Dialogs::confirm(QStringLiteral("c"), QStringLiteral("4")), false); // queue empty: No
    // A question without a queued answer is recorded too, and the entries keep call order, so
    // index 3 is the fourth question.
    QCOMPARE(recorder.shown().size(), 4);
    QCOMPARE(recorder.shown().at(3).text, QStringLiteral("4"));
}

void TestDialogs::innermostRecorderRecords()
{
    Dialogs::Recorder outer;
    {
        // The inner scope ends this recorder's life before the next call, which must then go to
        // the outer one.
        Dialogs::Recorder inner;
        inner.answer(true);
        QVERIFY(Dialogs::confirm(QString(), QStringLiteral("inner")));
        QCOMPARE(inner.shown().size(), 1);
    }
    Dialogs::information(QString(), QStringLiteral("outer"));
    // A size of 1 proves two things: the inner question was not passed outwards, and the outer
    // recorder took over again once the inner one was gone.
    QCOMPARE(outer.shown().size(), 1);
    QCOMPARE(outer.shown().at(0).text, QStringLiteral("outer"));
}

void TestDialogs::realBoxHasIconCaptionAndButtons_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    // The button the test clicks must be among the row's buttons, and the result is what show()
    // returns after that click. Only the question answered with Yes gives true.
    QTest::addColumn<QMessageBox::StandardButton>("press");
    QTest::addColumn<bool>("result");
    const QString app = QCoreApplication::applicationName();
    const QMessageBox::StandardButtons ok = QMessageBox::Ok;
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    QTest::newRow("plain") << Kind::Plain << QMessageBox::NoIcon << app << ok << QMessageBox::Ok << false;
    QTest::newRow("information") << Kind::Information << QMessageBox::Information << QStringLiteral("Varnex系统")
                                 << ok << QMessageBox::Ok << false;
    QTest::newRow("question, Yes") << Kind::Question << QMessageBox::Information << QStringLiteral("Varnex系统")
                                   << yesNo << QMessageBox::Yes << true;
    QTest::newRow("question, No") << Kind::Question << QMessageBox::Information << QStringLiteral("Varnex系统")
                                  << yesNo << QMessageBox::No << false;
    QTest::newRow("error") << Kind::Error << QMessageBox::Critical << QStringLiteral("Error") << ok
                           << QMessageBox::Ok << false;
    QTest::newRow("error report") << Kind::ErrorReport << QMessageBox::Critical << app << ok
                                  << QMessageBox::Ok << false;
}

void TestDialogs::realBoxHasIconCaptionAndButtons()
{
    QFETCH(Kind, kind);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(QMessageBox::StandardButton, press);
    QFETCH(bool, result);

    // Holds copies of the box's properties, taken while it is open, because the comparisons run
    // only after show() has returned.
    struct Seen {
        bool found = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, text;
        QMessageBox::StandardButtons buttons;
    } seen;
    // show() blocks until the box is closed, so the box has to be examined from inside its event
    // loop. The timer is started beforehand and polls every 10 ms until a message box is the
    // active modal widget.
    QTimer inspector;
    inspector.setInterval(10);
    QObject::connect(&inspector, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopping before the click ensures that no later timeout inspects or clicks a second
        // time.
        inspector.stop();
        // The values follow the member order of Seen: found, icon, title, text, buttons.
        seen = {true, box->icon(), box->windowTitle(), box->text(), box->standardButtons()};
        box->button(press)->click();
    });
    inspector.start();
    StrayBoxCloser closer;

    QCOMPARE(show(kind, caption, QStringLiteral("没有记录可删除")), result);
    // If the inspector never met a message box, the remaining fields would hold only defaults;
    // this check reports that case before they are compared.
    QVERIFY(seen.found);
    QCOMPARE(seen.icon, icon);
    QCOMPARE(seen.title, caption);
    QCOMPARE(seen.text, QStringLiteral("没有记录可删除"));
    QCOMPARE(seen.buttons, buttons);
}

void TestDialogs::qtsOwnTextsAreChinese()
{
    // The translation is installed before any dialog is built, because the dialogs below take
    // their button and label texts during construction.
    QVERIFY2(QtChinese::install(*qApp), "qtbase_zh_CN.qm not found (package qt6-translations-l10n)");
    // The Yes and No of every confirmation.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Varnex系统"), QStringLiteral("请确认是否要删除"),
                    QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")),
             qPrintable(box.button(QMessageBox::Yes)->text()));
    QVERIFY2(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")),
             qPrintable(box.button(QMessageBox::No)->text()));
    // The file dialog of the CSV export.
    QFileDialog files(nullptr, QStringLiteral("导出CSV文件"));
    // findChildren sees only Qt widgets, so a native dialog would leave no labels or buttons to
    // read.
    files.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode the accept button carries the save text that is looked for below, instead of
    // the one for opening.
    files.setAcceptMode(QFileDialog::AcceptSave);
    QStringList texts;
    for (const QLabel *label : files.findChildren<QLabel *>())
        texts.append(label->text());
    for (const QAbstractButton *button : files.findChildren<QAbstractButton *>())
        texts.append(button->text());
    // One joined string can be searched at once and printed whole on failure; the separator keeps
    // neighbouring texts from merging into a false match.
    const QString all = texts.join(u'|');
    QVERIFY2(all.contains(QStringLiteral("文件名")) && all.contains(QStringLiteral("保存")), qPrintable(all));
    // Finding Chinese texts does not rule out a partly translated dialog, so the English labels
    // must also be absent.
    QVERIFY2(!all.contains(QStringLiteral("File name")) && !all.contains(QStringLiteral("Look in")), qPrintable(all));
    // The print dialog.
    QPrinter printer;
    QPrintDialog print(&printer);
    QStringList printTexts;
    for (const QAbstractButton *button : print.findChildren<QAbstractButton *>())
        printTexts.append(button->text());
    QVERIFY2(printTexts.join(u'|').contains(QStringLiteral("打印")), qPrintable(printTexts.join(u'|')));
}

void TestDialogs::plainBoxIsWideEnoughForItsTitle()
{
    // The application name is global and other tests use it as the expected caption, so it is
    // saved here and put back before the final check, which can leave the function early.
    const QString programName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("Quenby销售管理系统"));
    // Stays 0 if no message box is seen, which fails the check because the needed width includes
    // 130 pixels besides the title.
    int width = 0;
    QTimer inspector;
    inspector.setInterval(10);
    QObject::connect(&inspector, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        inspector.stop();
        width = box->width();
        box->button(QMessageBox::Ok)->click();
    });
    inspector.start();
    StrayBoxCloser closer;
    Dialogs::showMessage(QStringLiteral("未完成"));
    // A window manager puts an icon and three buttons beside the title (about 130
    // pixels); the rest must hold the whole title.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // For example, a title measuring 170 pixels needs a box at least 300 wide; a box of 280 would
    // fail with "280 < 300".
    const int needed = metrics.horizontalAdvance(QCoreApplication::applicationName()) + 130;
    QCoreApplication::setApplicationName(programName);
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

void TestDialogs::uncaughtErrorIsReportedAndProgramGoesOn_data()
{
    QTest::addColumn<bool>("fromTimer");
    QTest::addColumn<bool>("standardException");
    QTest::addColumn<QString>("message");
    QTest::newRow("AppError from a button click") << false << false << QStringLiteral("Field 'khid' not found");
    QTest::newRow("std::exception from a button click") << false << true << QStringLiteral("bad input");
    QTest::newRow("AppError from a timer") << true << false << QStringLiteral("口令不正确");
    QTest::newRow("std::exception from a timer") << true << true << QStringLiteral("数据错误");
}

void TestDialogs::uncaughtErrorIsReportedAndProgramGoesOn()
{
    QFETCH(bool, fromTimer);
    QFETCH(bool, standardException);
    QFETCH(QString, message);
    // The test relies on this application class to catch what escapes from a slot, so a different
    // application object is reported at once.
    QVERIFY(qobject_cast<ReportingApplication *>(QCoreApplication::instance()));
    Dialogs::Recorder recorder;
    auto fail = [&] {
        // toStdString() encodes as UTF-8, so the Chinese row also checks that the report decodes
        // what() from UTF-8.
        if (standardException)
            throw std::runtime_error(message.toStdString());
        throw AppError(message);
    };

    QPushButton failing(QStringLiteral("保存"));
    QPushButton working(QStringLiteral("刷新"));
    QObject::connect(&failing, &QPushButton::clicked, fail);
    int worked = 0;
    QObject::connect(&working, &QPushButton::clicked, [&] { ++worked; });

    if (fromTimer) {
        QTimer::singleShot(0, fail);
        // The zero timer fires only once events are processed, and this macro processes them while
        // it waits for the report. The click in the other branch is delivered synchronously, so a
        // plain comparison is enough there.
        QTRY_COMPARE(recorder.shown().size(), 1);
    } else {
        failing.show();
        QTest::mouseClick(&failing, Qt::LeftButton);
        QCOMPARE(recorder.shown().size(), 1);
    }
    QCOMPARE(recorder.shown().at(0).kind, Kind::ErrorReport);
    QCOMPARE(recorder.shown().at(0).caption, QCoreApplication::applicationName());
    QCOMPARE(recorder.shown().at(0).text, message);

    // The event loop goes on: later commands run normally.
    working.show();
    QTest::mouseClick(&working, Qt::LeftButton);
    QCOMPARE(worked, 1);
    // Still one entry: the working button added no report of its own.
    QCOMPARE(recorder.shown().size(), 1);
}

// A handwritten main is needed so that the tests run under ReportingApplication. The application
// must exist before any widget is created, and the value of qExec becomes the exit status, 0 when
// every test passes.
int main(int argc, char **argv)
{
    ReportingApplication app(argc, argv);
    TestDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogs.moc"
