// The Brontide program as a separate process: started on demand through socket
// activation it serves and then ends by itself; -regserver and -unregserver install
// and remove the systemd units; bad arguments are refused.
#include "NetFixture.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

using namespace net;

// Runs the built server program as a child process and judges it from outside, by its exit code,
// its output, its files and its answers to a RawClient. The tests that need a database or unit
// files put them in a temporary directory of their own, and those that serve clients take a port
// from freePort(). Waiting is done with waitUntil() or finishes(), mostly with a second condition
// that stops the wait when the process has died.
class tst_Program : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startedOnDemandEndsAfterLastConnection();
    void headlessServerServesAddedOperator();
    void notifiesServiceManagerWhenReadyAndStopping();
    void stopEndsAStatementThatRunsForEver();
    void regserverInstallsAndRemovesUnits_data();
    void regserverInstallsAndRemovesUnits();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    QString m_program;
};

namespace {
// Listening on port 0 makes the system choose an unused port. The probe closes on return so that
// the server can bind the number, which is therefore known to be free only at that moment: call
// this shortly before starting the server. If listening fails the result is 0.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tells only that the process is no longer running, not how it ended, so callers look at the exit
// code or output afterwards. False means it was still running after timeoutMs.
bool finishes(QProcess &process, int timeoutMs = kWaitMs)
{
    return waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
}

// The datagram socket a service manager listens on for sd_notify messages.
class NotifySocket {
public:
    explicit NotifySocket(const QString &path) : m_path(path)
    {
        // Datagrams keep message borders, so one recv() gives one notification. SOCK_CLOEXEC keeps
        // the descriptor out of the server processes that the test starts.
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        if (m_fd < 0 || bytes.size() >= qsizetype(sizeof address.sun_path))
            return;
        // The copy writes no terminating zero; the zeroed address supplies it. That is why a path
        // as long as sun_path is not accepted: of the 108 bytes on Linux, at most 107 may be used.
        std::copy(bytes.begin(), bytes.end(), address.sun_path);
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            // Makes valid() report the failure and keeps the destructor from closing the
            // descriptor a second time.
            m_fd = -1;
        }
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0; }
    // The next message, or empty after timeoutMs; the event loop keeps running.
    QByteArray next(int timeoutMs = kWaitMs)
    {
        QByteArray message;
        waitUntil([&] {
            // A poll with timeout 0 returns at once. The waiting is left to waitUntil(), so the
            // child process is still looked after meanwhile.
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, 0) != 1)
                return false;
            char buffer[4096];
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A failed recv() gives -1 and is turned into an empty message, which callers see just
            // like a timeout.
            message = QByteArray(buffer, size > 0 ? int(size) : 0);
            return true;
        }, timeoutMs);
        return message;
    }

private:
    QString m_path;
    int m_fd = -1;
};
} // namespace

void tst_Program::initTestCase()
{
    m_program = qEnvironmentVariable("BRONTIDE_BIN");
    // A skip in initTestCase() skips the whole test class, so a build without the program does not
    // count as failed.
    if (m_program.isEmpty() || !QFile::exists(m_program))
        QSKIP("BRONTIDE_BIN does not name the server program");
}

void tst_Program::startedOnDemandEndsAfterLastConnection()
{
    const QString activator = QStandardPaths::findExecutable(QStringLiteral("systemd-socket-activate"));
    if (activator.isEmpty())
        QSKIP("systemd-socket-activate is not installed");
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("sale.db"));
    const quint16 port = freePort();
    QProcess process;
    // Merged, so that readAll() finds the "Listening" line whichever channel it is written to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Without its accept option systemd-socket-activate replaces itself with the given program on
    // the first connection. The process watched here therefore becomes the server, and the exit
    // code checked below is the server's.
    process.start(activator, {QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port), m_program,
                              QStringLiteral("-Automation"), QStringLiteral("--database"), database});
    QVERIFY(process.waitForStarted(kWaitMs));
    // The second condition ends the wait early if the activator dies; the next line then turns
    // that into a failure.
    QVERIFY(waitUntil([&] { return process.readAll().contains("Listening") || process.state() != QProcess::Running; }));
    QCOMPARE(process.state(), QProcess::Running);

    {
        // The block limits the client's life: leaving it closes the only connection, which is what
        // the server waits for before it ends.
        RawClient client(port);
        QVERIFY(client.connected());
        const QCborMap answer = client.hello();
        QVERIFY2(isOk(answer), qPrintable(errorOf(answer)));
        QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QCborValue()})));
        QCOMPARE(process.state(), QProcess::Running);
    }
    QVERIFY2(finishes(process), "the server ends by itself after its last connection");
    // Checked before the exit code, which means nothing for a process that crashed.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(QFile::exists(database), "the database was created at start");
}

void tst_Program::headlessServerServesAddedOperator()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("sale.db"));
    QProcess add;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment and not on the command line; the output of the
    // command must not repeat it either.
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), QStringLiteral("口令-42"));
    add.setProcessEnvironment(environment);
    add.start(m_program, {QStringLiteral("--add-operator"), QStringLiteral("王五"), QStringLiteral("--database"), database});
    QVERIFY(finishes(add));
    QVERIFY2(add.exitCode() == 0, add.readAllStandardError().constData());
    QVERIFY(!add.readAllStandardOutput().contains("口令-42"));

    const quint16 port = freePort();
    QProcess server;
    server.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(port), QStringLiteral("--database"), database});
    QVERIFY(server.waitForStarted(kWaitMs));
    QByteArray out;
    // Output may arrive in pieces, so it is collected in out and searched as a whole. The port
    // number in it is the sign that the server has come up.
    QVERIFY(waitUntil([&] {
        out += server.readAllStandardOutput();
        return out.contains(QByteArray::number(port)) || server.state() != QProcess::Running;
    }));
    {
        RawClient client(port);
        QVERIFY(client.connected());
        QVERIFY(isOk(client.hello()));
        // A wrong password is answered with a message and does not end the connection: the right
        // one is accepted on the same client next.
        QCOMPARE(errorOf(client.login(QStringLiteral("王五"), QStringLiteral("口令-41"))), QStringLiteral("口令不正确"));
        QVERIFY(isOk(client.login(QStringLiteral("王五"), QStringLiteral("口令-42"))));
        const QCborArray identity{QStringLiteral("PC-9"), QStringLiteral("10.0.0.9"), QStringLiteral("王五"), QStringLiteral("09:00:00")};
        QVERIFY(isOk(client.call(QStringLiteral("AddUser"), identity)));
        QVERIFY(isOk(client.call(QStringLiteral("DelUser"), identity)));
    }
    QVERIFY(waitUntil([&] {
        out += server.readAllStandardOutput();
        return out.contains("断开: PC-9");
    }));
    QVERIFY(QString::fromUtf8(out).contains(QStringLiteral("连接: PC-9 10.0.0.9 王五 09:00:00\n")));
    // "口令-4" is the common start of the wrong password (口令-41) and the right one (口令-42), so one
    // check covers both.
    QVERIFY(!out.contains("口令-4"));
    // A started server runs until it is told to stop, and then stops cleanly.
    QCOMPARE(server.state(), QProcess::Running);
    // Sends SIGTERM. A process killed by the signal would be reported as a crash, so NormalExit
    // below shows that the server handled it.
    server.terminate();
    QVERIFY(finishes(server));
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

void tst_Program::notifiesServiceManagerWhenReadyAndStopping()
{
    // Under systemd (Type=notify) the server says READY=1 once clients can connect,
    // and STOPPING=1 when it begins to end its connections.
    QTemporaryDir dir;
    // Bound before the server starts, so that its first message finds a receiver.
    NotifySocket manager(dir.filePath(QStringLiteral("notify")));
    QVERIFY(manager.valid());
    const quint16 port = freePort();
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), dir.filePath(QStringLiteral("notify")));
    server.setProcessEnvironment(environment);
    server.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(port), QStringLiteral("--database"),
                             dir.filePath(QStringLiteral("sale.db"))});
    QVERIFY(server.waitForStarted(kWaitMs));
    const QString ready = QString::fromUtf8(manager.next());
    QVERIFY2(ready.startsWith(QStringLiteral("READY=1\nSTATUS=")), qPrintable(ready));
    QVERIFY2(ready.contains(QString::number(port)), qPrintable(ready));
    {
        RawClient client(port);
        QVERIFY2(client.connected(), "ready means listening");
        QVERIFY(isOk(client.hello()));
    }
    server.terminate();
    // The second datagram must already be STOPPING=1, so the client that came and went in between
    // caused no message.
    const QString stopping = QString::fromUtf8(manager.next());
    QVERIFY2(stopping.startsWith(QStringLiteral("STOPPING=1")), qPrintable(stopping));
    QVERIFY(finishes(server));
    QCOMPARE(server.exitCode(), 0);
    // The process has ended, so a further message would already be waiting in the socket; 200 ms
    // are enough.
    QVERIFY2(manager.next(200).isEmpty(), "nothing more after STOPPING=1");
}

void tst_Program::stopEndsAStatementThatRunsForEver()
{
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("sale.db"));
    // A copy, because the statement below works on the table kh and the shared seeded file must
    // stay as it is.
    QVERIFY(QFile::copy(seededDatabase(), database));
    const quint16 port = freePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(port), QStringLiteral("--database"), database,
                             QStringLiteral("--statement-timeout"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(kWaitMs));
    QByteArray out;
    QVERIFY(waitUntil([&] {
        out += server.readAll();
        return out.contains(QByteArray::number(port)) || server.state() != QProcess::Running;
    }));
    RawClient client(port);
    QVERIFY(client.open());
    // Holds the write lock and counts for ever.
    client.send(QCborMap{{k("op"), proto::op::Execute},
                         {k("provider"), QStringLiteral("DataSetProviderhz")},
                         {k("commandText"), QStringLiteral("delete from kh where khid in (with recursive r(n) as "
                                                           "(select 1 union all select n + 1 from r) select n from r where n < 0)")}});
    // Gives the server time to get into the statement before it is told to stop.
    QTest::qWait(500);
    QCOMPARE(server.state(), QProcess::Running);
    server.terminate();
    QVERIFY2(finishes(server, 5000), "the server ends within seconds of being told to stop");
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 0);
}

void tst_Program::regserverInstallsAndRemovesUnits_data()
{
    QTest::addColumn<QString>("registerSwitch");
    QTest::addColumn<QString>("unregisterSwitch");
    QTest::newRow("dash") << QStringLiteral("-regserver") << QStringLiteral("-unregserver");
    QTest::newRow("slash, any case") << QStringLiteral("/RegServer") << QStringLiteral("/UNREGSERVER");
}

void tst_Program::regserverInstallsAndRemovesUnits()
{
    QFETCH(QString, registerSwitch);
    QFETCH(QString, unregisterSwitch);
    QTemporaryDir dir;
    // Only a path: the directory does not exist yet, so the program has to create it.
    const QString units = dir.filePath(QStringLiteral("units"));
    // The blank shows that the path is quoted in the unit, and the percent sign that it is
    // doubled, because systemd expands "%" in unit files.
    const QString database = dir.filePath(QStringLiteral("数据 100%.db"));
    QProcess reg;
    reg.start(m_program, {registerSwitch, QStringLiteral("--unit-dir"), units, QStringLiteral("--database"), database,
                          QStringLiteral("--port"), QStringLiteral("2110")});
    QVERIFY(finishes(reg));
    QVERIFY2(reg.exitCode() == 0, reg.readAllStandardError().constData());
    QVERIFY(QString::fromUtf8(reg.readAllStandardOutput()).contains(units));

    QFile socketUnit(QDir(units).filePath(QStringLiteral("brontide.socket")));
    QFile serviceUnit(QDir(units).filePath(QStringLiteral("brontide.service")));
    QVERIFY(socketUnit.open(QIODevice::ReadOnly));
    QVERIFY(serviceUnit.open(QIODevice::ReadOnly));
    const QString socketText = QString::fromUtf8(socketUnit.readAll());
    const QString serviceText = QString::fromUtf8(serviceUnit.readAll());
    // The line breaks on both sides make this match the whole line, not a longer number that
    // starts with 2110.
    QVERIFY(socketText.contains(QStringLiteral("\nListenStream=2110\n")));
    QVERIFY2(serviceText.contains(QStringLiteral("ExecStart=\"%1\" -automation --database \"%2\"")
                                      .arg(QFileInfo(m_program).absoluteFilePath(),
                                           QString(database).replace(u'%', QStringLiteral("%%")))),
             qPrintable(serviceText));
    QVERIFY2(!serviceText.contains(QStringLiteral("@BRONTIDE_")), qPrintable(serviceText)); // every placeholder filled

    QProcess unreg;
    unreg.start(m_program, {unregisterSwitch, QStringLiteral("--unit-dir"), units});
    QVERIFY(finishes(unreg));
    QCOMPARE(unreg.exitCode(), 0);
    QVERIFY(!socketUnit.exists());
    QVERIFY(!serviceUnit.exists());
}

void tst_Program::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--colour")};
    // Ports end at 65535.
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("port not a number") << QStringList{QStringLiteral("--port=abc")};
    QTest::newRow("port missing") << QStringList{QStringLiteral("--port")};
    QTest::newRow("bad listen address") << QStringList{QStringLiteral("--listen"), QStringLiteral("300.1.1.1")};
    QTest::newRow("two one-shot commands") << QStringList{QStringLiteral("-regserver"), QStringLiteral("/unregserver")};
}

void tst_Program::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(m_program, arguments);
    // A program that ignored the bad argument would start serving and never finish, so this
    // already fails in that case.
    QVERIFY(finishes(process));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("用法")));
}

QTEST_GUILESS_MAIN(tst_Program)
#include "tst_program.moc"
