// The command guard: a failed command is reported through the default error report,
// stops where it failed and lets the program go on; an exception that escapes a slot
// without the guard is logged and aborts the program where the switch says so.
#include "CommandGuard.h"
#include "Dialogs.h"
#include "Error.h"
#include "ReportingApplication.h"

#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// The ways a command can end, one for each kind of catch the guard needs: AppError, another
// std::exception, and a thrown value that is neither.
enum class Raise { Nothing, AppErrorText, StandardError, NotAnException };

void fail(Raise what, const QString &message)
{
    switch (what) {
    case Raise::Nothing: return;
    case Raise::AppErrorText: throw AppError(message);
    // The text travels as UTF-8 in what(), so the Chinese message in the test data also checks
    // that the guard decodes it as such.
    case Raise::StandardError: throw std::runtime_error(message.toStdString());
    // An int has no message and matches no exception class, so only a catch-all handler can stop
    // it.
    case Raise::NotAnException: throw 42;
    }
}

// A window with one command that fails as told, counting the steps it got through.
class Window : public QWidget {
public:
    Raise failure = Raise::Nothing;
    QString message;
    int stepsDone = 0;
    void save()
    {
        // Counted before and after the failure point: a full run adds 2, a failed one adds 1.
        ++stepsDone;
        fail(failure, message);
        ++stepsDone;
    }
};

// The argument that makes this program act as the child instead of running the tests; main() and
// the test that starts the child both use it.
const char *const StrayChild = "--stray-child";

// The child program: one button whose slot throws without the guard.
int runStrayChild(int argc, char **argv)
{
    ReportingApplication app(argc, argv);
    Dialogs::Recorder recorder;
    QPushButton button(QStringLiteral("保存"));
    // Connected with plain QObject::connect, not connectCommand, so the exception really does
    // leave the slot.
    QObject::connect(&button, &QPushButton::clicked, [] { throw AppError(QStringLiteral("客户编号有无重复？")); });
    // Two events: the stray exception ends the first one where it was raised.
    QTimer::singleShot(0, &button, [&] { button.click(); });
    // Runs only if the program outlived the first event. It prints what the recorder caught to
    // standard output, where the parent test reads it, and ends the loop with code 0.
    QTimer::singleShot(0, &button, [&] {
        for (const Dialogs::Shown &shown : recorder.shown())
            std::printf("reported: %s\n", qUtf8Printable(shown.text));
        QCoreApplication::exit(0);
    });
    return app.exec();
}

} // namespace

// Lets a Raise be stored in a QVariant, which the test data column and QFETCH rely on.
Q_DECLARE_METATYPE(Raise)

class TestCommandGuard : public QObject {
    Q_OBJECT
private slots:
    void failureIsReportedAndStopsTheCommand_data();
    void failureIsReportedAndStopsTheCommand();
    void connectedCommandsRunThroughTheGuard();
    void strayExceptionAbortsOrIsReported_data();
    void strayExceptionAbortsOrIsReported();
};

// An empty "reported" stands for success: the test derives the expected return value, step count
// and number of dialogs from it.
void TestCommandGuard::failureIsReportedAndStopsTheCommand_data()
{
    QTest::addColumn<Raise>("failure");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reported");
    QTest::newRow("succeeds") << Raise::Nothing << QString() << QString();
    QTest::newRow("server refusal") << Raise::AppErrorText << QStringLiteral("连接已断开")
                                    << QStringLiteral("连接已断开");
    QTest::newRow("standard exception") << Raise::StandardError << QStringLiteral("数据错误")
                                        << QStringLiteral("数据错误");
    // A thrown int brings no text, so the report is the guard's own fixed sentence and the message
    // column stays empty.
    QTest::newRow("not an exception") << Raise::NotAnException << QString()
                                      << QStringLiteral("发生了未知错误，操作已停止。");
}

void TestCommandGuard::failureIsReportedAndStopsTheCommand()
{
    QFETCH(Raise, failure);
    QFETCH(QString, message);
    QFETCH(QString, reported);
    Dialogs::Recorder recorder;
    Window window;
    window.failure = failure;
    window.message = message;

    // The guard's result tells whether the command ran to its end; the exception itself must not
    // come out here, or the test would fail before its checks.
    const bool succeeded = runCommand(&window, [&] { window.save(); });

    QCOMPARE(succeeded, reported.isEmpty());
    QCOMPARE(window.stepsDone, reported.isEmpty() ? 2 : 1); // stopped where it failed
    if (reported.isEmpty()) {
        QVERIFY(recorder.shown().isEmpty());
        return;
    }
    // Exactly one report, of the error kind and with the program's name as its caption, so a
    // failure is neither swallowed nor shown twice.
    QCOMPARE(recorder.shown().size(), 1);
    QCOMPARE(recorder.shown().at(0).kind, Dialogs::Kind::ErrorReport);
    QCOMPARE(recorder.shown().at(0).caption, QCoreApplication::applicationName());
    QCOMPARE(recorder.shown().at(0).text, reported);
}

void TestCommandGuard::connectedCommandsRunThroughTheGuard()
{
    // This program aborts on a stray exception (see main): reaching the checks means
    // none left a slot.
    Dialogs::Recorder recorder;
    Window window;
    window.failure = Raise::AppErrorText;
    window.message = QStringLiteral("Field 'khid' must have a value");
    QPushButton member(QStringLiteral("保存"), &window);
    QPushButton callable(QStringLiteral("刷新"), &window);
    // The two forms connectCommand accepts are both tried: a member function of the receiver here,
    // a callable with the receiver as context below.
    connectCommand(&member, &QPushButton::clicked, &window, &Window::save);
    int refreshed = 0;
    connectCommand(&callable, &QPushButton::clicked, &window, [&] {
        ++refreshed;
        throw AppError(QStringLiteral("连接已断开"));
    });
    window.show();

    QTest::mouseClick(&member, Qt::LeftButton);
    QTest::mouseClick(&callable, Qt::LeftButton);
    // One step, not two: save() was left at the failure, although the click itself returned
    // normally.
    QCOMPARE(window.stepsDone, 1);
    QCOMPARE(refreshed, 1);
    // The reports stand in the order of the clicks, which ties each text to its button.
    QCOMPARE(recorder.shown().size(), 2);
    QCOMPARE(recorder.shown().at(0).text, window.message);
    QCOMPARE(recorder.shown().at(1).text, QStringLiteral("连接已断开"));

    window.failure = Raise::Nothing; // the window goes on working
    QTest::mouseClick(&member, Qt::LeftButton);
    // 1 step from the failed click plus 2 from this complete one; the report count below stays at
    // 2 because success shows nothing.
    QCOMPARE(window.stepsDone, 3);
    QCOMPARE(recorder.shown().size(), 2);
}

void TestCommandGuard::strayExceptionAbortsOrIsReported_data()
{
    QTest::addColumn<QByteArray>("abortSetting");
    QTest::addColumn<bool>("aborts");
    QTest::newRow("tests and debug builds abort") << QByteArray("1") << true;
    QTest::newRow("release builds report and go on") << QByteArray("0") << false;
}

// Runs the stray exception in a child process, since one of the two outcomes kills the program.
// The child is this same executable started with StrayChild, and its standard error, standard
// output and exit status are all the test has to judge by.
void TestCommandGuard::strayExceptionAbortsOrIsReported()
{
    QFETCH(QByteArray, abortSetting);
    QFETCH(bool, aborts);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only, so the switch of the running test program stays as
    // main() set it.
    environment.insert(QStringLiteral("SALES_ABORT_ON_STRAY_EXCEPTION"), QString::fromLatin1(abortSetting));
    // The child shows no window on a desktop and also runs where there is no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(StrayChild)});
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromUtf8(child.readAllStandardError());
    const QString output = QString::fromUtf8(child.readAllStandardOutput());

    // The log entry with the exception's text is expected under both settings; only what follows
    // it differs.
    QVERIFY2(errors.contains(QStringLiteral("exception escaped a slot")), qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("客户编号有无重复？")), qPrintable(errors));
    if (aborts) {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // An aborted child never reaches its second event, so nothing may have been printed.
        QVERIFY(!output.contains(QStringLiteral("reported:")));
    } else {
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Compares the whole output, so a second report would fail too; trimming only removes the
        // line end printed by the child.
        QCOMPARE(output.trimmed(), QStringLiteral("reported: 客户编号有无重复？"));
    }
}

int main(int argc, char **argv)
{
    // Checked before QTest sees the arguments, as it would not know this one. The child returns
    // before the abort switch below is set, which leaves the environment variable to decide.
    if (argc > 1 && qstrcmp(argv[1], StrayChild) == 0)
        return runStrayChild(argc, argv);
    ReportingApplication app(argc, argv);
    // Makes a stray exception end this program, so a slot that escapes the guard cannot pass
    // unnoticed in the tests above.
    StrayExceptions::setAbortOnStray(true);
    TestCommandGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commandguard.moc"
