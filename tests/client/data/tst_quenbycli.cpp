// quenby-cli as a separate process against a real in-process server.
#include "Database.h"
#include "PdfWords.h"
#include "SalesSeed.h"
#include "ServerThread.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// Starts the command-line program as a child process for each check and compares its exit code,
// standard output and standard error with what is expected. The arguments begin with the server
// address and user from login(), while the password travels in the environment. One server, seeded
// once, serves the whole class, so rows that one test inserts or updates are there for the tests
// after it. Printed invoices are read back from the PDF, and the last test points the program at a
// port where nothing listens.
class TestQuenbyCli : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerThread> server;

    // The exit code stays at -1 when the program did not finish. No test expects that value, so a
    // hang or a failed start shows as a wrong exit code.
    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Outcome run(const QStringList &arguments, const QString &password = ServerThread::kPassword) const
    {
        QProcess process;
        // Starts from the test's own environment, because setting one replaces the child's
        // environment entirely.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENBY_PASSWORD"), password);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENBY_CLI_PATH), arguments);
        // Also false when the program could not be started. After the kill there is a short wait,
        // so that the process object is not destroyed while its child still runs.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(2000);
            return {};
        }
        // The two channels are kept apart, since the tests check that messages and data do not
        // mix. Both are read as UTF-8.
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList login() const
    {
        // These options come before the command; callers append the command and its arguments to
        // the returned list.
        return {QStringLiteral("--server"), server->address(), QStringLiteral("--user"), ServerThread::kOperator};
    }

private slots:
    // Done once for the class and not before each test.
    void initTestCase() { server = std::make_unique<ServerThread>(seed::salesData); }
    void cleanupTestCase() { server.reset(); }

    void writesAndReadsBackAsCsv()
    {
        // The values hold a comma, quotes and a line break on purpose, to force quoting when the
        // row is read back. They are passed as parameters and not written into the statement.
        const Outcome inserted = run(login() << "execute" << "DataSetProviderkh"
                                             << "insert into kh (khid,khname,tel) values (:id,:name,:tel)"
                                             << "--param" << "id=K09" << "--param" << "name=甲,\"乙\""
                                             << "--param" << "tel=第一行\n第二行");
        // Checked before the exit code so that, on failure, the log shows the program's own
        // message.
        QCOMPARE(inserted.err, QString());
        QCOMPARE(inserted.exitCode, 0);
        // The number of rows affected.
        QCOMPARE(inserted.out, QStringLiteral("1\n"));

        const Outcome fetched = run(login() << "fetch" << "DataSetProviderkh"
                                            << "select khid,khname,tel,address from kh where khid=:id"
                                            << "--param" << "id=K09");
        QCOMPARE(fetched.exitCode, 0);
        // Fields with a comma, a quote or a line break are quoted and inner quotes doubled. The
        // break inside the telephone stays \n while records end in \r\n, and the address that was
        // never set is an empty field.
        QCOMPARE(fetched.out, QStringLiteral("khid,khname,tel,address\r\nK09,\"甲,\"\"乙\"\"\",\"第一行\n第二行\",\r\n"));
    }

    void nestedLinesShowAsACount()
    {
        const Outcome fetched = run(login() << "fetch" << "DataSetProviderxsdtb");
        QCOMPARE(fetched.exitCode, 0);
        const QStringList lines = fetched.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The heading and two invoices, XS001 and XS002.
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].endsWith(QStringLiteral(",ADOQueryxsdzb")), qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith(QStringLiteral("XS001,")));
        // A nested set cannot be written into one CSV field, so the last column gives its number
        // of lines: 2 for XS001 and 0 for XS002.
        QVERIFY(lines[1].endsWith(QStringLiteral(",2")));
        QVERIFY(lines[2].endsWith(QStringLiteral(",0")));
    }

    void callPrintsResultAndInOutArguments()
    {
        // The method takes its argument in both directions: what is passed as the last word comes
        // back as arg1, filled with the time. The name is in lower case here and in mixed case in
        // the failure rows.
        const Outcome called = run(login() << "call" << "getsystime" << "");
        QCOMPARE(called.exitCode, 0);
        static const QRegularExpression expected(QStringLiteral("^result: true\narg1: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n$"));
        QVERIFY2(expected.match(called.out).hasMatch(), qPrintable(called.out));
    }

    void failuresGoToStandardError_data()
    {
        // Exit code 2 stands for arguments that do not form a proper command, 1 for a well-formed
        // command that then fails.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QStringList{"call", "GetSysTime", ""} << "wrong" << 1 << "口令不正确";
        QTest::newRow("statement refused") << QStringList{"fetch", "DataSetProviderhz", "select * from nosuch"}
                                           << ServerThread::kPassword << 1 << "nosuch";
        // The statement has no :x, and a parameter without a place in it is an error, not
        // something to ignore.
        QTest::newRow("marker missing") << QStringList{"fetch", "DataSetProviderkh", "select * from kh", "--param", "x=1"}
                                        << ServerThread::kPassword << 1 << "命令文本中没有参数标记 :x";
        // Refused even though the right password is in the environment.
        QTest::newRow("password as argument") << QStringList{"--password", "x", "call", "GetSysTime"}
                                              << ServerThread::kPassword << 2 << "口令不能写在命令行上";
        QTest::newRow("no command") << QStringList{} << ServerThread::kPassword << 2 << "缺少命令";
        // One of the two invoices exists. The message names only the missing one, and the command
        // as a whole fails.
        QTest::newRow("invoice not stored") << QStringList{"print-invoice", "XS001", "NO1", "--pdf", "/tmp/x.pdf"}
                                            << ServerThread::kPassword << 1 << "没有这些销售发票：NO1";
        QTest::newRow("print without a file") << QStringList{"print-invoice", "XS001"} << ServerThread::kPassword << 2
                                              << "print-invoice 需要 --pdf";
        QTest::newRow("print without numbers") << QStringList{"print-invoice", "--pdf", "/tmp/x.pdf"}
                                               << ServerThread::kPassword << 2 << "print-invoice 缺少发票号";
        QTest::newRow("a file for fetch") << QStringList{"fetch", "DataSetProviderkh", "--pdf", "/tmp/x.pdf"}
                                          << ServerThread::kPassword << 2 << "只有 print-invoice 接受 --pdf";
        QTest::newRow("audit without a number") << QStringList{"audit"} << ServerThread::kPassword << 2
                                                << "audit 需要一个发票号";
        QTest::newRow("unaudit of two") << QStringList{"unaudit", "XS001", "XS002"} << ServerThread::kPassword << 2
                                        << "unaudit 需要一个发票号";
        QTest::newRow("audit of no invoice") << QStringList{"audit", "NO1"} << ServerThread::kPassword << 1
                                             << "没有这张销售发票：NO1";
        QTest::newRow("invoice for fetch") << QStringList{"fetch", "DataSetProviderkh", "--invoice", "XS001"}
                                           << ServerThread::kPassword << 2 << "只有 history 接受 --invoice";
        // Has the right shape, but there is no month 13, so the date is checked and not just its
        // pattern.
        QTest::newRow("history date not a date") << QStringList{"history", "--from", "2024-13-01"}
                                                 << ServerThread::kPassword << 2 << "--from 的日期应写成 yyyy-MM-dd";
        // Each date is valid by itself; it is their order that is refused.
        QTest::newRow("history backwards") << QStringList{"history", "--from", "2024-02-01", "--to", "2024-01-01"}
                                           << ServerThread::kPassword << 2 << "--from 晚于 --to";
        QTest::newRow("history with a word") << QStringList{"history", "XS001"} << ServerThread::kPassword << 2
                                             << "history 不接受其他参数";
    }
    void failuresGoToStandardError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, password);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Outcome outcome = run(login() + arguments, password);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        // Nothing may reach standard output on failure, so a script that reads it does not take a
        // message for data.
        QCOMPARE(outcome.out, QString());
    }

    // An invoice issued by someone else, audited and un-audited by the operator, and
    // its history as CSV.
    void auditUnauditAndHistory()
    {
        // Written straight to the database, before the program is run: the invoice gets another
        // issuer, and the next statement gives 张三, who is named as auditor below, the right to
        // audit.
        server->openDatabase()->execute(QStringLiteral("update xsdtb set username='李四' where xsdid='XS001'"));
        server->openDatabase()->execute(QStringLiteral("update user1 set canaudit=1 where username='张三'"));
        const Outcome audited = run(login() << "audit" << "XS001");
        QCOMPARE(audited.err, QString());
        QCOMPARE(audited.out, QStringLiteral("XS001 已审核，审核人：张三\n"));
        // Auditing twice is refused and not silently repeated.
        const Outcome again = run(login() << "audit" << "XS001");
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(again.err, QStringLiteral("此单据已审核\n"));
        const Outcome unaudited = run(login() << "unaudit" << "XS001");
        QCOMPARE(unaudited.err, QString());
        QCOMPARE(unaudited.out, QStringLiteral("XS001 已弃审\n"));

        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // The same day at both ends must still find today's entries, so both limits are inclusive.
        const Outcome listed = run(login() << "history" << "--invoice" << "XS001" << "--from" << today << "--to" << today);
        QCOMPARE(listed.err, QString());
        QCOMPARE(listed.exitCode, 0);
        const QStringList lines = listed.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // value(0) gives an empty string when there is no output, so the comparison fails cleanly
        // instead of reading past the list.
        QCOMPARE(lines.value(0), QStringLiteral("seq,at,username,address,tablename,rowkey,xsdid,action,field,before,after"));
        // Lines are matched by their end, because the sequence number, time and address at the
        // front are not known in advance.
        const auto has = [&lines](const QString &tail) {
            return std::any_of(lines.cbegin(), lines.cend(), [&tail](const QString &l) { return l.endsWith(tail); });
        };
        // The last two fields are the values before and after. Auditing fills shrname from empty
        // to 张三, and un-auditing below empties it again.
        QVERIFY2(has(QStringLiteral(",xsdtb,XS001,XS001,审核,shrname,,张三")), qPrintable(listed.out));
        QVERIFY2(has(QStringLiteral(",xsdtb,XS001,XS001,弃审,shrname,张三,")), qPrintable(listed.out));
        // Skips the heading; each entry left must belong to the invoice asked for.
        for (const QString &line : lines.mid(1))
            QVERIFY2(line.contains(QStringLiteral(",XS001,")), qPrintable(line));
        // Nothing was changed tomorrow: the header row alone.
        const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        // No end date is given here; a start date alone is accepted.
        const Outcome none = run(login() << "history" << "--from" << tomorrow);
        QCOMPARE(none.exitCode, 0);
        QCOMPARE(none.out, lines.value(0) + QStringLiteral("\r\n"));
    }

    void printsInvoicesIntoOnePdfWithoutADisplay()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("invoices.pdf"));
        // Started here and not through run(), which offers no way to take variables out of the
        // environment.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENBY_PASSWORD"), ServerThread::kPassword);
        // Without these three the child finds neither an X11 nor a Wayland display, nor a platform
        // plugin chosen by the caller, so printing has to manage on its own.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENBY_CLI_PATH),
                      login() << "print-invoice" << "XS001" << "XS002" << "--pdf" << path);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("2 张发票，2 页：%1\n").arg(path));
        // Read only after the program has ended and the file is complete.
        const PdfWords pdf(path);
        QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
        QCOMPARE(pdf.pageCount(), 2);
        QCOMPARE(pdf.lineOf(QStringLiteral("销售发票号：XS001")), QStringLiteral("销售发票号：XS001 开票日期：2024-01-05"));
        QCOMPARE(pdf.lineOf(QStringLiteral("客户：K01")), QStringLiteral("客户：K01 华联超市 业务员：Y01 王五"));
        QCOMPARE(pdf.lineOf(QStringLiteral("C001")), QStringLiteral("C001 可乐 500ml 瓶 10 3.5 35.00"));
        QCOMPARE(pdf.lineOf(QStringLiteral("C003")), QStringLiteral("C003 矿泉水 550ml 瓶 9 2 18.00"));
        // The totals follow from the two lines: 10 + 9 = 19 pieces, and 35 + 18 = 53, written out
        // in Chinese numerals below.
        QCOMPARE(pdf.lineOf(QStringLiteral("数量合计：19")), QStringLiteral("数量合计：19"));
        QCOMPARE(pdf.lineOf(QStringLiteral("金额大写：人民币伍拾叁元整")), QStringLiteral("金额大写：人民币伍拾叁元整"));
        // XS002 has no lines: its page says so in its totals.
        QCOMPARE(pdf.find(QStringLiteral("销售发票号：XS002")).first().page, 1);
        QCOMPARE(pdf.find(QStringLiteral("金额大写：人民币零元整")).first().page, 1);
    }

    void unreachableServerIsNamed()
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. Closing the probe then leaves a number at
        // which nothing is listening.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        // Does not use login(), since that would give the address of the running server.
        const Outcome outcome = run({"--server", QStringLiteral("127.0.0.1:%1").arg(port), "--user", "x",
                                     "fetch", "DataSetProviderkh"});
        QCOMPARE(outcome.exitCode, 1);
        // Only the beginning is compared, so the message may go on with a reason.
        QVERIFY2(outcome.err.startsWith(QStringLiteral("无法连接到服务器 127.0.0.1:%1").arg(port)), qPrintable(outcome.err));
    }
};

QTEST_GUILESS_MAIN(TestQuenbyCli)
#include "tst_quenbycli.moc"
