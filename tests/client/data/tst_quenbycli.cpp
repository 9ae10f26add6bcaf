// quenby-cli as a separate process against a real in-process server.
#include "SalesSeed.h"
#include "ServerThread.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

class TestQuenbyCli : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerThread> server;

    struct Outcome {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Outcome run(const QStringList &arguments, const QString &password = ServerThread::kPassword) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUENBY_PASSWORD"), password);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENBY_CLI_PATH), arguments);
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(2000);
            return {};
        }
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    QStringList login() const
    {
        return {QStringLiteral("--server"), server->address(), QStringLiteral("--user"), ServerThread::kOperator};
    }

private slots:
    void initTestCase() { server = std::make_unique<ServerThread>(seed::salesData); }
    void cleanupTestCase() { server.reset(); }

    void writesAndReadsBackAsCsv()
    {
        const Outcome inserted = run(login() << "execute" << "DataSetProviderkh"
                                             << "insert into kh (khid,khname,tel) values (:id,:name,:tel)"
                                             << "--param" << "id=K09" << "--param" << "name=甲,\"乙\""
                                             << "--param" << "tel=第一行\n第二行");
        QCOMPARE(inserted.err, QString());
        QCOMPARE(inserted.exitCode, 0);
        QCOMPARE(inserted.out, QStringLiteral("1\n"));

        const Outcome fetched = run(login() << "fetch" << "DataSetProviderkh"
                                            << "select khid,khname,tel,address from kh where khid=:id"
                                            << "--param" << "id=K09");
        QCOMPARE(fetched.exitCode, 0);
        QCOMPARE(fetched.out, QStringLiteral("khid,khname,tel,address\r\nK09,\"甲,\"\"乙\"\"\",\"第一行\n第二行\",\r\n"));
    }

    void nestedLinesShowAsACount()
    {
        const Outcome fetched = run(login() << "fetch" << "DataSetProviderxsdtb");
        QCOMPARE(fetched.exitCode, 0);
        const QStringList lines = fetched.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].endsWith(QStringLiteral(",ADOQueryxsdzb")), qPrintable(lines[0]));
        QVERIFY(lines[1].startsWith(QStringLiteral("XS001,")));
        QVERIFY(lines[1].endsWith(QStringLiteral(",2")));
        QVERIFY(lines[2].endsWith(QStringLiteral(",0")));
    }

    void callPrintsResultAndInOutArguments()
    {
        const Outcome called = run(login() << "call" << "getsystime" << "");
        QCOMPARE(called.exitCode, 0);
        static const QRegularExpression expected(QStringLiteral("^result: true\narg1: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n$"));
        QVERIFY2(expected.match(called.out).hasMatch(), qPrintable(called.out));
    }

    void failuresGoToStandardError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << QStringList{"call", "GetSysTime", ""} << "wrong" << 1 << "口令不正确";
        QTest::newRow("statement refused") << QStringList{"fetch", "DataSetProviderhz", "select * from nosuch"}
                                           << ServerThread::kPassword << 1 << "nosuch";
        QTest::newRow("marker missing") << QStringList{"fetch", "DataSetProviderkh", "select * from kh", "--param", "x=1"}
                                        << ServerThread::kPassword << 1 << "Parameter 'x' not found";
        QTest::newRow("password as argument") << QStringList{"--password", "x", "call", "GetSysTime"}
                                              << ServerThread::kPassword << 2 << "口令不能写在命令行上";
        QTest::newRow("no command") << QStringList{} << ServerThread::kPassword << 2 << "缺少命令";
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
        QCOMPARE(outcome.out, QString());
    }

    void unreachableServerIsNamed()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        const Outcome outcome = run({"--server", QStringLiteral("127.0.0.1:%1").arg(port), "--user", "x",
                                     "fetch", "DataSetProviderkh"});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("无法连接到服务器 127.0.0.1:%1").arg(port)), qPrintable(outcome.err));
    }
};

QTEST_GUILESS_MAIN(TestQuenbyCli)
#include "tst_quenbycli.moc"
