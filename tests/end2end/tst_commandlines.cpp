// The command lines of the three programs, run as a user types them: --help and
// --version answer on standard output with status 0, a malformed command line gets a
// Chinese message naming the offence on standard error and status 2. No display and
// no server are needed for any of it; a program that tried to open a window or a
// connection here would fail differently.
#include <QProcess>
#include <QTest>

namespace {
// Runs a program as a child process, collects its exit code and both output streams, and compares
// them with a table of expectations. The data function fills one row per command line, the test
// function fetches a row, hands it to the runner and checks the returned outcome. Rows share no
// state, since each run starts a fresh process with its own copy of the environment. An expected
// exit code of 0 or not decides which stream must hold the expected text and which must stay
// empty.
struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the child ends or the time limit passes, and returns a filled outcome either way. A
// program that cannot be started also comes back as not finished, so callers must look at that
// flag before trusting the exit code.
Outcome run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Settings from the developer's session must not leak in: a password variable or a chosen Qt
    // platform could change how a program answers. This has to happen before start(), which is
    // when the child receives its environment.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUENBY_PASSWORD"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // A child that reads standard input sees end of file at once instead of waiting for typing
    // until the time limit.
    process.closeWriteChannel();
    Outcome outcome;
    // The exit status is consulted only once the process has ended within 20 seconds. A crash
    // counts as not finished, even though the process is gone.
    outcome.finished = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit;
    // Reached with a live process only after a timeout. The second wait lets the killed child
    // really end before its output is read and the QProcess is destroyed.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    outcome.exitCode = process.exitCode();
    // Decoding is fixed to UTF-8 whatever the locale, so the Chinese texts match only if the
    // programs write UTF-8.
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}
} // namespace

class tst_CommandLines : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

void tst_CommandLines::answers_data()
{
    // The values streamed into each row below must follow this column order and these exact types,
    // because Qt Test checks them at run time.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // expected part of standard output
    QTest::addColumn<QString>("err"); // expected part of standard error

    const QString server = QStringLiteral(BRONTIDE_PATH);
    const QString client = QStringLiteral(QUENBY_PATH);
    const QString cli = QStringLiteral(QUENBY_CLI_PATH);
    // Appended to a program name this gives the name, a space, the version and a line end. The
    // line end makes the match fail if anything follows the version on its line.
    const QString version = QStringLiteral(" " SALES_VERSION "\n");
    // These two lists complete a quenby-cli command line, so that in the rows using both the
    // tested mistake is the only one left to report.
    const QStringList login{QStringLiteral("--user"), QStringLiteral("张三")};
    const QStringList time{QStringLiteral("call"), QStringLiteral("GetSysTime")};

    QTest::newRow("Brontide --help") << server << QStringList{QStringLiteral("--help")} << 0
                                     << QStringLiteral("用法：Brontide [选项]") << QString();
    // A row can look for only one piece of text, so a second fact about the same help output needs
    // its own row.
    QTest::newRow("Brontide --help names the settings file")
        << server << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("--config FILE") << QString();
    QTest::newRow("Brontide bad log level") << server << QStringList{QStringLiteral("--log-level=loud")} << 2 << QString()
                                            << QStringLiteral("选项 --log-level 的取值“loud”无效");
    QTest::newRow("Brontide missing settings file")
        << server << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/brontide.conf")} << 2 << QString()
        << QStringLiteral("设置文件“/nonexistent/brontide.conf”不存在");
    QTest::newRow("Brontide /?") << server << QStringList{QStringLiteral("/?")} << 0 << QStringLiteral("-regserver") << QString();
    QTest::newRow("Brontide --version") << server << QStringList{QStringLiteral("--version")} << 0
                                        << QStringLiteral("Brontide") + version << QString();
    QTest::newRow("Brontide unknown option") << server << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                             << QStringLiteral("Brontide：未知选项：--bogus");
    QTest::newRow("Brontide stray word") << server << QStringList{QStringLiteral("sale.db")} << 2 << QString()
                                         << QStringLiteral("多余的参数：sale.db");
    QTest::newRow("Brontide port too large") << server << QStringList{QStringLiteral("--port=99999")} << 2 << QString()
                                             << QStringLiteral("--port 的端口“99999”无效");
    QTest::newRow("Brontide certificate without key")
        << server << QStringList{QStringLiteral("--tls-cert"), QStringLiteral("server.pem")} << 2 << QString()
        << QStringLiteral("--tls-cert 与 --tls-key 必须同时给出");
    QTest::newRow("Brontide value on a flag") << server << QStringList{QStringLiteral("--headless=yes")} << 2 << QString()
                                              << QStringLiteral("选项 --headless 不接受取值");

    QTest::newRow("Quenby --help") << client << QStringList{QStringLiteral("--help")} << 0
                                   << QStringLiteral("用法：Quenby [选项]") << QString();
    QTest::newRow("Quenby --version") << client << QStringList{QStringLiteral("--version")} << 0
                                      << QStringLiteral("Quenby") + version << QString();
    QTest::newRow("Quenby unknown option") << client << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                           << QStringLiteral("Quenby：未知选项：--bogus");
    QTest::newRow("Quenby fingerprint that is not SHA-256")
        << client << QStringList{QStringLiteral("--tls-fingerprint=ab:cd")} << 2 << QString()
        << QStringLiteral("证书指纹应为 64 位十六进制的 SHA-256 值：ab:cd");
    // Only the last word is expected as stray: fusion must be consumed as the value of -style, not
    // reported itself.
    QTest::newRow("Quenby stray word") << client << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"),
                                                                QStringLiteral("extra")}
                                       << 2 << QString() << QStringLiteral("多余的参数：extra");

    QTest::newRow("quenby-cli --help") << cli << QStringList{QStringLiteral("--help")} << 0
                                       << QStringLiteral("--server 主机[:端口]") << QString();
    QTest::newRow("quenby-cli --version") << cli << QStringList{QStringLiteral("--version")} << 0
                                          << QStringLiteral("quenby-cli") + version << QString();
    QTest::newRow("quenby-cli unknown option") << cli << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                               << QStringLiteral("quenby-cli：未知选项：--bogus");
    // The + operators bind tighter than <<, so the joined list is streamed as one column value.
    QTest::newRow("quenby-cli port too large")
        << cli << QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:99999")} + login + time << 2 << QString()
        << QStringLiteral("--server 的端口“99999”无效，应为 1 到 65535 之间的整数");
    // The colon is there but nothing follows it, so the message quotes an empty port rather than
    // falling back to a default.
    QTest::newRow("quenby-cli empty port") << cli << QStringList{QStringLiteral("--server=127.0.0.1:")} + login + time << 2
                                           << QString() << QStringLiteral("--server 的端口“”无效");
    // An equals sign with nothing after it is an empty value, a different error from the next row,
    // where --server is the last word and has no value at all.
    QTest::newRow("quenby-cli empty CA file")
        << cli << QStringList{QStringLiteral("--tls-ca="), QStringLiteral("--server"), QStringLiteral("127.0.0.1")} + login + time
        << 2 << QString() << QStringLiteral("选项 --tls-ca 的取值不能为空");
    QTest::newRow("quenby-cli value missing") << cli << QStringList{QStringLiteral("--server")} << 2 << QString()
                                              << QStringLiteral("选项 --server 缺少取值");
    QTest::newRow("quenby-cli no command")
        << cli << QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1")} + login << 2 << QString()
        << QStringLiteral("缺少命令（fetch、execute、call、print-invoice、audit、unaudit 或 history）");
    QTest::newRow("quenby-cli password refused")
        << cli << QStringList{QStringLiteral("--password=x"), QStringLiteral("--server"), QStringLiteral("127.0.0.1")} + login + time
        << 2 << QString() << QStringLiteral("口令不能写在命令行上");
}

void tst_CommandLines::answers()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Outcome outcome = run(program, arguments);
    // The two streams go in through one arg() call, which replaces both places at once; chained
    // calls would also substitute a %3 that happened to occur in the program's output.
    const QByteArray described =
        QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(outcome.exitCode).arg(outcome.out, outcome.err).toUtf8();
    // Checked first because the exit code means nothing for a process that crashed, timed out or
    // never started.
    QVERIFY2(outcome.finished, described.constData());
    QVERIFY2(outcome.exitCode == exitCode, described.constData());
    if (exitCode == 0) {
        QVERIFY2(outcome.out.contains(out), described.constData());
        QVERIFY2(outcome.err.isEmpty(), described.constData());
    } else {
        // For a failing command line the row's out column is not compared; standard output must
        // simply be empty, so a script reading it never takes an error for data.
        QVERIFY2(outcome.out.isEmpty(), described.constData());
        QVERIFY2(outcome.err.contains(err), described.constData());
        QVERIFY2(outcome.err.contains(QStringLiteral("--help")), described.constData()); // says where to look
    }
}

QTEST_GUILESS_MAIN(tst_CommandLines)
#include "tst_commandlines.moc"
