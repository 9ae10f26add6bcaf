// The program's real endings: with the application's own event loop running, Cancel
// in the login dialog (inside its modal loop), "退出" and a confirmed close each make
// exec() return, and "No" keeps it running.
#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "ShellTestKit.h"
#include "TFrmlogin.h"
#include "TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endingsStopTheEventLoop_data();
    void endingsStopTheEventLoop();

private:
    ShellTestKit m_kit;
};

void TestProgramEnd::init()
{
    m_kit.resetEnding();
    ApplicationEnd::setHandler({}); // the real ending: every event loop stops
    ShellTestKit::createShellForms();
}

void TestProgramEnd::cleanup()
{
    ShellTestKit::destroyShellForms();
}

void TestProgramEnd::endingsStopTheEventLoop_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("ends");
    QTest::newRow("Cancel in the login dialog") << "cancel" << true;
    QTest::newRow("退出") << "exit" << true;
    QTest::newRow("close answered Yes") << "yes" << true;
    QTest::newRow("close answered No") << "no" << false;
}

void TestProgramEnd::endingsStopTheEventLoop()
{
    QFETCH(QString, how);
    QFETCH(bool, ends);
    Dialogs::Recorder recorder;
    recorder.answer(how == QLatin1String("yes"));

    const bool viaLogin = how == QLatin1String("cancel");
    MainForm->setLoginOnFirstShow(viaLogin);
    MainForm->show();
    QTimer::singleShot(0, MainForm, [how] {
        if (how == QLatin1String("cancel")) {
            // The login flow is queued by the first showing; press Cancel once it is up.
            auto *poll = new QTimer(MainForm);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] {
                if (Frmlogin && Frmlogin->isVisible()) {
                    poll->stop();
                    QTest::mouseClick(Frmlogin->BitBtn2, Qt::LeftButton);
                }
            });
            poll->start(10);
        } else if (how == QLatin1String("exit")) {
            MainForm->FileOpenItem->trigger();
        } else {
            MainForm->close();
        }
    });
    bool watchdogFired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, [&] {
        watchdogFired = true;
        QCoreApplication::exit(7);
    });
    watchdog.start(ends ? 5000 : 500);

    const int code = QApplication::exec();
    QCOMPARE(watchdogFired, !ends);
    QCOMPARE(code, ends ? 0 : 7);
    QCOMPARE(ApplicationEnd::ending(), ends);
    const bool asked = !recorder.shown().isEmpty();
    QCOMPARE(asked, how == QLatin1String("yes") || how == QLatin1String("no"));
    if (!ends)
        QVERIFY(MainForm->isVisible());
}

QTEST_MAIN(TestProgramEnd)
#include "tst_programend.moc"
