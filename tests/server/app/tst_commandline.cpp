// Where the server's settings come from: built-in defaults, the default settings file
// when it exists, the file --config names instead, and options over either. The
// checks of each value are the end-to-end tests' (tst_settingsfile).
#include "CommandLine.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void sources_data();
    void sources();
};

void tst_CommandLine::sources_data()
{
    QTest::addColumn<QByteArray>("defaultFile"); // empty: the default file does not exist
    QTest::addColumn<QByteArray>("otherFile");   // given with --config when not empty
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<LogLevel>("logLevel");
    QTest::addColumn<QString>("settingsFile"); // "default", "other" or empty

    const QByteArray packaged("[server]\nport = 2110\ndatabase = /var/lib/brontide/sale.db\nlog-level = warning\n");
    QTest::newRow("no default file") << QByteArray() << QByteArray() << QStringList() << 211 << QString() << LogLevel::Info
                                     << QString();
    QTest::newRow("default file") << packaged << QByteArray() << QStringList() << 2110
                                  << QStringLiteral("/var/lib/brontide/sale.db") << LogLevel::Warning
                                  << QStringLiteral("default");
    QTest::newRow("options over the default file")
        << packaged << QByteArray() << QStringList{QStringLiteral("--port=3000"), QStringLiteral("--log-level"), QStringLiteral("debug")}
        << 3000 << QStringLiteral("/var/lib/brontide/sale.db") << LogLevel::Debug << QStringLiteral("default");
    QTest::newRow("--config instead of the default file")
        << packaged << QByteArray("[server]\nstatement-timeout = 5\n") << QStringList() << 211 << QString() << LogLevel::Info
        << QStringLiteral("other");
    QTest::newRow("an empty file") << QByteArray("\n") << QByteArray() << QStringList() << 211 << QString() << LogLevel::Info
                                   << QStringLiteral("default");
}

void tst_CommandLine::sources()
{
    QFETCH(QByteArray, defaultFile);
    QFETCH(QByteArray, otherFile);
    QFETCH(QStringList, options);
    QFETCH(int, port);
    QFETCH(QString, database);
    QFETCH(LogLevel, logLevel);
    QFETCH(QString, settingsFile);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString defaultPath = dir.filePath(QStringLiteral("brontide.conf"));
    const QString otherPath = dir.filePath(QStringLiteral("other.conf"));
    for (const auto &[path, text] : {std::pair{defaultPath, defaultFile}, std::pair{otherPath, otherFile}}) {
        if (text.isEmpty())
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!otherFile.isEmpty())
        options += {QStringLiteral("--config"), otherPath};

    const CommandLine line = parseCommandLine(options, defaultPath);
    QCOMPARE(int(line.options.port), port);
    QCOMPARE(line.options.databasePath, database);
    QCOMPARE(line.logLevel, logLevel);
    QCOMPARE(line.settingsFile, settingsFile == u"default" ? defaultPath : settingsFile == u"other" ? otherPath : QString());
    QCOMPARE(line.options.statementTimeoutMs, otherFile.isEmpty() ? 30000 : 5000);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
