// Brontide's settings file (--config FILE, INI, group [server]) as an administrator
// writes it: a valid file sets port, address, database, log level and statement limit,
// with comments after values;
// an option on the command line wins over the file; a bad value, an unknown key, a key
// outside [server] and a missing file are refused with status 2 and a message naming
// the file and the key.
#include "BrontideProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Table-driven: Qt Test calls settings() once per row added in settings_data(). Each call makes
// its own temporary folder and server process, so no file or database carries over between rows.
// The sign of exitCode decides which half of settings() judges the row.
class tst_SettingsFile : public QObject {
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
};

void tst_SettingsFile::settings_data()
{
    // Whether the file is written depends on isNull(), so QByteArray() gives a missing file, while
    // QByteArray("") would give an existing file with nothing in it.
    QTest::addColumn<QByteArray>("file");          // %DIR% is the test's folder; empty: no file written
    QTest::addColumn<QStringList>("arguments");    // beyond --config and --headless
    QTest::addColumn<int>("exitCode");             // -1: starts and serves
    // With exitCode -1 this is a regular expression, so literal dots need escaping (file\\.db).
    // Otherwise it is searched for as plain text, and a backslash would have to appear in the
    // message itself.
    QTest::addColumn<QString>("expected");         // in the serving line, or in the refusal
    QTest::addColumn<bool>("infoLogged");          // the start is logged at info level

    // Port 0 lets the system pick a free port, which is why the pattern takes any number (\\d+).
    QTest::newRow("valid") << QByteArray("[server]\nport = 0\nlisten = 127.0.0.1\ndatabase = %DIR%/file.db\n"
                                         "log-level = info\nstatement-timeout = 5\n")
                           << QStringList() << -1
                           << QStringLiteral("Brontide 在 127.0.0.1 端口 \\d+ 上提供服务，数据库 %DIR%/file\\.db") << true;
    // Address, database and log level each conflict with the file, while the port comes from the
    // file alone. The serving line proves the first two; the info line in the log proves that info
    // beat error.
    QTest::newRow("options override the file")
        << QByteArray("[server]\nport = 0\nlisten = 0.0.0.0\ndatabase = %DIR%/file.db\nlog-level = error\n")
        << QStringList{QStringLiteral("--database"), QStringLiteral("%DIR%/option.db"), QStringLiteral("--listen"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("--log-level=info")}
        << -1 << QStringLiteral("Brontide 在 127.0.0.1 端口 \\d+ 上提供服务，数据库 %DIR%/option\\.db") << true;
    // The quotes around the path must not become part of it, and at level warning the info line
    // about the start has to be absent.
    QTest::newRow("log level from the file")
        << QByteArray("[server]\nport = 0\nlisten = 127.0.0.1\ndatabase = \"%DIR%/quiet.db\"\nlog-level = warning\n")
        << QStringList() << -1 << QStringLiteral("数据库 %DIR%/quiet\\.db") << false;
    QTest::newRow("bad port") << QByteArray("[server]\nport = 99999\n") << QStringList() << 2
                              << QStringLiteral("设置文件“%DIR%/brontide.conf”中的 [server] port：--port 的端口“99999”无效，"
                                                "应为 0 到 65535 之间的整数")
                              << false;
    // The option supplies a usable 5, yet "soon" in the file still stops the start: overriding a
    // key does not exempt its value from checking.
    QTest::newRow("bad value under an option that overrides it")
        << QByteArray("[server]\nstatement-timeout = soon\n") << QStringList{QStringLiteral("--statement-timeout=5")} << 2
        << QStringLiteral("设置文件“%DIR%/brontide.conf”中的 [server] statement-timeout：选项 --statement-timeout 的取值“soon”无效")
        << false;
    QTest::newRow("bad log level") << QByteArray("[server]\nlog-level = loud\n") << QStringList() << 2
                                   << QStringLiteral("设置文件“%DIR%/brontide.conf”中的 [server] log-level：选项 --log-level 的取值“loud”无效，应为 debug、info、warning 或 error")
                                   << false;
    QTest::newRow("bad address") << QByteArray("[server]\nlisten = 10.0.0.300\n") << QStringList() << 2
                                 << QStringLiteral("设置文件“%DIR%/brontide.conf”中的 [server] listen：监听地址“10.0.0.300”无效") << false;
    QTest::newRow("unknown key") << QByteArray("[server]\nprot = 2110\n") << QStringList() << 2
                                 << QStringLiteral("设置文件“%DIR%/brontide.conf”中有未知的设置 [server] prot") << false;
    // With no group to name, the message gives the bare key; the next row's key shows as
    // "client/server".
    QTest::newRow("key outside [server]") << QByteArray("port = 2110\n") << QStringList() << 2
                                          << QStringLiteral("设置文件“%DIR%/brontide.conf”中的设置“port”不在 [server] 组中") << false;
    QTest::newRow("another group") << QByteArray("[client]\nserver = x\n") << QStringList() << 2
                                   << QStringLiteral("设置文件“%DIR%/brontide.conf”中的设置“client/server”不在 [server] 组中") << false;
    // Both # and ; begin a comment after a value. The comma matters because QSettings, for one,
    // reads an unquoted comma in an INI value as a list separator; here the path must arrive
    // whole.
    QTest::newRow("comments after values, a comma") << QByteArray("[server]\nport = 0   # any free port\nlisten = 127.0.0.1 ; here\n"
                                                                  "database = %DIR%/a,b.db  # the file\n")
                                                     << QStringList() << -1
                                                     << QStringLiteral("Brontide 在 127.0.0.1 端口 \\d+ 上提供服务，数据库 %DIR%/a,b\\.db")
                                                     << true;
    // Status 1, not 2: the settings themselves are well formed, but the certificate they name does
    // not exist. The message also shows that the trailing comment was cut from the path.
    QTest::newRow("TLS from the file, certificate missing")
        << QByteArray("[server]\ntls-cert = %DIR%/server.pem   # both or neither\ntls-key = %DIR%/server.key\n") << QStringList() << 1
        << QStringLiteral("无法读取 TLS 证书文件 %DIR%/server.pem：文件不存在") << false;
    QTest::newRow("TLS certificate without its key") << QByteArray("[server]\ntls-cert = %DIR%/server.pem\n") << QStringList() << 2
                                                     << QStringLiteral("--tls-cert 与 --tls-key 必须同时给出") << false;
    QTest::newRow("text after a quoted value") << QByteArray("[server]\ndatabase = \"%DIR%/a.db\" old\n") << QStringList() << 2
                                               << QStringLiteral("设置文件“%DIR%/brontide.conf”第 2 行的 [server] database：引号之后还有“old”")
                                               << false;
    QTest::newRow("missing --config file") << QByteArray() << QStringList() << 2
                                           << QStringLiteral("设置文件“%DIR%/brontide.conf”不存在") << false;
}

void tst_SettingsFile::settings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    QFETCH(bool, infoLogged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("brontide.conf"));
    // The QFile is local to this block, so its destructor flushes and closes the file before the
    // server is started to read it.
    if (!file.isNull()) {
        QFile out(config);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.replace("%DIR%", QFile::encodeName(dir.path())));
    }
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%DIR%"), dir.path());
    // The folder's path is escaped where expected is a pattern, so that a dot or plus sign in it
    // matches only itself.
    expected.replace(QStringLiteral("%DIR%"), exitCode < 0 ? QRegularExpression::escape(dir.path()) : dir.path());
    arguments += {QStringLiteral("--config"), config, QStringLiteral("--headless")};

    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    if (exitCode < 0) {
        QVERIFY2(server.start(arguments), server.describe().constData());
        QVERIFY2(QRegularExpression(expected).match(server.out()).hasMatch(), server.describe().constData());
        QVERIFY(server.stop());
        // Compared in both directions: a row with infoLogged false fails if the line does appear.
        QCOMPARE(server.err().contains(QStringLiteral(" info brontide.server: 服务器启动")), infoLogged);
        return;
    }
    QVERIFY2(server.runToEnd(arguments), server.describe().constData());
    QVERIFY2(server.exitCode() == exitCode, server.describe().constData());
    // A refusal belongs on standard error alone, so any serving line or other standard output
    // fails the row.
    QVERIFY2(server.out().isEmpty(), server.describe().constData());
    // The expected text must directly follow the program's prefix but may stop short of the
    // message's end, as the bad address row does.
    QVERIFY2(server.err().contains(QStringLiteral("Brontide：") + expected), server.describe().constData());
    // Nothing was started: no database was created from a refused file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("brontide.conf")}.mid(0, file.isNull() ? 0 : 1));
}

QTEST_GUILESS_MAIN(tst_SettingsFile)
#include "tst_settingsfile.moc"
