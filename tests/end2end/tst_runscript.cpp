// The README's first command, scripts/run.sh, run the way a user runs it: it installs,
// builds, makes a demo database and starts the system. Headless, the server must answer
// quenby-cli with the password the script printed; on a virtual display the client's
// login dialog must appear. Each run gets a free port and a temporary data folder, and
// its whole process group is ended afterwards.
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>
#include <unistd.h>

namespace {

// Installing and building may take a while on a fresh clone; everything else is quick.
constexpr int kStartMs = 240000;
constexpr int kWaitMs = 20000;

const QString kOperator = QStringLiteral("管理员");

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

// A child in a process group of its own, so the script, the server and the client it
// started all end together.
class GroupProcess {
public:
    GroupProcess()
    {
        m_process.setChildProcessModifier([] { ::setsid(); });
    }
    ~GroupProcess() { stop(); }

    QProcess &process() { return m_process; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const pid_t group = pid_t(m_process.processId());
        ::kill(-group, SIGTERM);
        if (!m_process.waitForFinished(kWaitMs)) {
            ::kill(-group, SIGKILL);
            m_process.waitForFinished(kWaitMs);
        }
        // Whatever the script started and left behind goes too.
        ::kill(-group, SIGKILL);
    }

    QString output()
    {
        m_output += m_process.readAllStandardOutput();
        m_output += m_process.readAllStandardError();
        return QString::fromUtf8(m_output);
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class tst_RunScript : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void headlessServerAnswersTheCli();
    void loginDialogAppearsOnADisplay();

private:
    QProcessEnvironment scriptEnvironment(const QString &dataDir, quint16 port) const;
    // Starts run.sh and waits until its server listens; empty on success.
    QString startScript(GroupProcess &script, const QProcessEnvironment &environment, quint16 port);
    CliRun cli(quint16 port, const QString &password, const QStringList &request) const;

    QString m_script;
};

void tst_RunScript::initTestCase()
{
    m_script = QStringLiteral(SOURCE_DIR "/scripts/run.sh");
    QVERIFY2(QFileInfo(m_script).isExecutable(), qPrintable(m_script));
    QVERIFY2(QFileInfo(QStringLiteral(QUENBY_CLI_PATH)).isExecutable(), QUENBY_CLI_PATH);
}

QProcessEnvironment tst_RunScript::scriptEnvironment(const QString &dataDir, quint16 port) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BUILD_DIR"), QStringLiteral(BUILD_DIR));
    // The build type this tree was configured with, so the script's build step finds
    // nothing to redo.
    environment.insert(QStringLiteral("BUILD_TYPE"), QStringLiteral(BUILD_TYPE));
    environment.insert(QStringLiteral("DATA_DIR"), dataDir);
    environment.insert(QStringLiteral("PORT"), QString::number(port));
    environment.insert(QStringLiteral("DEMO_INVOICES"), QStringLiteral("30"));
    environment.remove(QStringLiteral("BRONTIDE_PASSWORD"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

QString tst_RunScript::startScript(GroupProcess &script, const QProcessEnvironment &environment, quint16 port)
{
    script.process().setProcessEnvironment(environment);
    script.process().start(QStringLiteral("bash"), {m_script});
    if (!script.process().waitForStarted(kWaitMs))
        return script.process().errorString();
    const bool listening = waitUntil(
        [&] { return script.process().state() == QProcess::NotRunning || accepts(port); }, kStartMs);
    if (!listening || script.process().state() == QProcess::NotRunning)
        return QStringLiteral("run.sh did not bring up a server on port %1:\n%2").arg(port).arg(script.output());
    return {};
}

CliRun tst_RunScript::cli(quint16 port, const QString &password, const QStringList &request) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUENBY_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(QUENBY_CLI_PATH),
                  QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port),
                              QStringLiteral("--user"), kOperator}
                      + request);
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("quenby-cli did not finish");
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// First run: the generated password is printed once and logs in; the demo invoices are
// there. Second run on the same folder: the database is kept, no new password.
void tst_RunScript::headlessServerAnswersTheCli()
{
    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);
    const QProcessEnvironment environment = scriptEnvironment(dataDir.path(), port);

    QString password;
    {
        GroupProcess script;
        const QString failure = startScript(script, environment, port);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QRegularExpressionMatch printed =
            QRegularExpression(QStringLiteral("Operator 管理员 created with password: (\\S+)")).match(script.output());
        QVERIFY2(printed.hasMatch(), qPrintable(script.output()));
        password = printed.captured(1);

        const CliRun time = cli(port, password, {QStringLiteral("call"), QStringLiteral("GetSysTime"), QString()});
        QVERIFY2(time.exitCode == 0, qPrintable(time.out + time.err));
        QVERIFY2(QRegularExpression(QStringLiteral("^result: true\narg1: \\d\\d:\\d\\d:\\d\\d")).match(time.out).hasMatch(),
                 qPrintable(time.out));

        const CliRun invoices = cli(port, password,
                                    {QStringLiteral("fetch"), QStringLiteral("DataSetProviderhz"),
                                     QStringLiteral("select count(*) as n from xsdtb")});
        QCOMPARE(invoices.out, QStringLiteral("n\r\n30\r\n"));

        const CliRun wrong = cli(port, password + u'x', {QStringLiteral("call"), QStringLiteral("GetSysTime"), QString()});
        QCOMPARE(wrong.exitCode, 1);
        script.stop();
    }
    QVERIFY2(!QFileInfo::exists(dataDir.filePath(QStringLiteral("sale.db.new"))), "the new database was moved in place");

    GroupProcess again;
    const QString failure = startScript(again, environment, port);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!again.output().contains(QStringLiteral("created with password")), qPrintable(again.output()));
    const CliRun time = cli(port, password, {QStringLiteral("call"), QStringLiteral("GetSysTime"), QString()});
    QVERIFY2(time.exitCode == 0, qPrintable(time.out + time.err));
}

// With a display the script starts the client after the server; its first showing runs
// the login dialog. The virtual display is the real X protocol, so this is the window a
// user would see.
void tst_RunScript::loginDialogAppearsOnADisplay()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xvfb.isEmpty() && !xdotool.isEmpty(), "Xvfb and xdotool come from scripts/install-deps.sh");

    // -displayfd picks a free display number and writes it to standard output.
    GroupProcess display;
    display.process().start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                   QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                   QStringLiteral("1280x1024x24")});
    QVERIFY2(display.process().waitForStarted(kWaitMs), qPrintable(display.process().errorString()));
    // Only standard output carries the number; standard error may hold complaints about
    // display numbers in use, which Xvfb skips.
    QString number;
    QByteArray reported;
    QVERIFY2(waitUntil(
                 [&] {
                     reported += display.process().readAllStandardOutput();
                     if (reported.endsWith('\n'))
                         number = QString::fromLatin1(reported.trimmed());
                     return !number.isEmpty() || display.process().state() == QProcess::NotRunning;
                 },
                 kWaitMs)
                 && !number.isEmpty(),
             "Xvfb did not report a display");
    const QString displayName = u':' + number;

    QTemporaryDir dataDir;
    QVERIFY(dataDir.isValid());
    const quint16 port = freePort();
    QVERIFY(port != 0);
    QProcessEnvironment environment = scriptEnvironment(dataDir.path(), port);
    environment.insert(QStringLiteral("DISPLAY"), displayName);
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), QStringLiteral("display-test"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("XAUTHORITY"));

    GroupProcess script;
    const QString failure = startScript(script, environment, port);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    QProcessEnvironment xdotoolEnvironment = environment;
    auto loginWindowShown = [&] {
        QProcess search;
        search.setProcessEnvironment(xdotoolEnvironment);
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QStringLiteral("^系统登录$")});
        search.waitForFinished(kWaitMs);
        return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
    };
    QVERIFY2(waitUntil([&] { return loginWindowShown() || script.process().state() == QProcess::NotRunning; },
                       kWaitMs * 3)
                 && script.process().state() == QProcess::Running,
             qPrintable(QStringLiteral("no login dialog on %1:\n%2").arg(displayName, script.output())));
    script.stop();
    display.stop();
}

QTEST_GUILESS_MAIN(tst_RunScript)
#include "tst_runscript.moc"
