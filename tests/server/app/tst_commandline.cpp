// Where the server's settings come from: built-in defaults, the default settings file
// when it exists, the file --config names instead, and options over either; how the
// file is read (comments, quotes, keys given twice), and the README's example and the
// packaged file read as they stand. The checks of each value are the end-to-end
// tests' (tst_settingsfile).
#include "CommandLine.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Each data row here becomes a settings file in a temporary folder, goes through parseCommandLine,
// and has the returned CommandLine, or the UsageError thrown instead, compared with what the row
// expects. The source tests pass a default path as well as options. The others go through one
// helper that names its file with --config and gives no default path, so nothing but the text
// under test and the built-in defaults can show in the result. Two tests take their text from the
// source tree, so an edit to the README or the packaged file can fail them.
class tst_CommandLine : public QObject {
    Q_OBJECT
private slots:
    void sources_data();
    void sources();
    void readmeExampleSetsEveryKey();
    void packagedFileReads();
    void fileSyntax_data();
    void fileSyntax();
};

namespace {
QString sourceText(const char *relative)
{
    // SOURCE_DIR has to be a string literal macro, since it is joined to "/" at compile time. A
    // file that cannot be opened comes back as an empty string, which both callers turn into a
    // failure of their own.
    QFile file(QStringLiteral(SOURCE_DIR "/") + QLatin1StringView(relative));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The settings text given as --config (and no default file).
CommandLine parsedFrom(const QTemporaryDir &dir, const QString &text)
{
    // The name test.conf matters to fileSyntax, which looks for this path in the refusal message.
    const QString path = dir.filePath(QStringLiteral("test.conf"));
    QFile file(path);
    // QVERIFY returns from a void function and so cannot be used here; a failed write (-1) ends
    // the whole program instead.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
        qFatal("cannot write %s", qPrintable(path));
    // QFile buffers what is written. Without the close, the parser could open the file before the
    // text has reached it.
    file.close();
    // A UsageError is left to pass through, because the callers decide whether a refusal is
    // expected.
    return parseCommandLine({QStringLiteral("--config"), path}, QString());
}
} // namespace

void tst_CommandLine::sources_data()
{
    QTest::addColumn<QByteArray>("defaultFile"); // empty: the default file does not exist
    QTest::addColumn<QByteArray>("otherFile");   // given with --config when not empty
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<LogLevel>("logLevel");
    QTest::addColumn<QString>("settingsFile"); // "default", "other" or empty

    // Each value differs from its built-in default (211, no database, Info), so every compared
    // column shows which source won.
    const QByteArray packaged("[server]\nport = 2110\ndatabase = /var/lib/brontide/sale.db\nlog-level = warning\n");
    QTest::newRow("no default file") << QByteArray() << QByteArray() << QStringList() << 211 << QString() << LogLevel::Info
                                     << QString();
    QTest::newRow("default file") << packaged << QByteArray() << QStringList() << 2110
                                  << QStringLiteral("/var/lib/brontide/sale.db") << LogLevel::Warning
                                  << QStringLiteral("default");
    // The database is left to the file while the options replace the other two values. The row
    // also covers both spellings, --port=3000 and a name followed by its value.
    QTest::newRow("options over the default file")
        << packaged << QByteArray() << QStringList{QStringLiteral("--port=3000"), QStringLiteral("--log-level"), QStringLiteral("debug")}
        << 3000 << QStringLiteral("/var/lib/brontide/sale.db") << LogLevel::Debug << QStringLiteral("default");
    // The other file sets only the timeout, so port 211 and the empty database prove that nothing
    // is merged in from the default file, though it exists.
    QTest::newRow("--config instead of the default file")
        << packaged << QByteArray("[server]\nstatement-timeout = 5\n") << QStringList() << 211 << QString() << LogLevel::Info
        << QStringLiteral("other");
    // A single newline, because an empty array would mean no file at all. A file that sets nothing
    // is still reported as the settings file.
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
        // The file object lives for one pass of the loop; its destructor flushes and closes it
        // before the parser reads.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    if (!otherFile.isEmpty())
        options += {QStringLiteral("--config"), otherPath};

    // The default path is passed even when nothing was written there: a missing default file must
    // leave the built-in values and raise no error.
    const CommandLine line = parseCommandLine(options, defaultPath);
    QCOMPARE(int(line.options.port), port);
    QCOMPARE(line.options.databasePath, database);
    QCOMPARE(line.logLevel, logLevel);
    // The row holds only a word because the folder's name is not known until the test runs; here
    // the word becomes the real path.
    QCOMPARE(line.settingsFile, settingsFile == u"default" ? defaultPath : settingsFile == u"other" ? otherPath : QString());
    // Only the other file sets a timeout. Its 5 is in seconds and arrives as 5000 ms; every other
    // row keeps the default of 30000 ms.
    QCOMPARE(line.options.statementTimeoutMs, otherFile.isEmpty() ? 30000 : 5000);
}

void tst_CommandLine::readmeExampleSetsEveryKey()
{
    // The indented block under "### Settings file" that starts with [server], as it
    // stands, comments after values included.
    const QStringList readme = sourceText("README.md").split(u'\n');
    // indexOf on a string list compares whole lines, so the heading must stand exactly like this,
    // without trailing blanks.
    const qsizetype section = readme.indexOf(QStringLiteral("### Settings file"));
    QVERIFY(section >= 0);
    const qsizetype start = readme.indexOf(QStringLiteral("    [server]"), section);
    // This also catches -1, when no such line follows the heading.
    QVERIFY(start > section);
    QStringList example;
    // The block ends at the first line without four leading spaces, so an entirely empty line
    // inside the example would cut it short.
    for (qsizetype i = start; i < readme.size() && readme.at(i).startsWith(QStringLiteral("    ")); ++i)
        example << readme.at(i).mid(4);
    // Eight lines are the [server] line and one for each of the seven keys below.
    QVERIFY2(example.size() >= 8, qPrintable(example.join(u'\n')));

    // Every key the program knows appears in the example.
    const QString help = usageText();
    // The list is written by hand: a key added to the program has to be added here to be checked.
    for (const QString &key : {QStringLiteral("port"), QStringLiteral("listen"), QStringLiteral("database"),
                               QStringLiteral("log-level"), QStringLiteral("statement-timeout"), QStringLiteral("tls-cert"),
                               QStringLiteral("tls-key")}) {
        QVERIFY2(help.contains(QStringLiteral("--") + key), qPrintable(key));
        // The pattern is anchored at the line start, so a commented-out key does not count, and a
        // key given twice fails as well.
        QVERIFY2(example.filter(QRegularExpression(QStringLiteral("^") + key + QStringLiteral(" *="))).size() == 1, qPrintable(key));
    }

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Declared outside the try block so that the comparisons after it can use the result.
    CommandLine line;
    try {
        line = parsedFrom(dir, example.join(u'\n') + u'\n');
    } catch (const UsageError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(int(line.options.port), 2110);
    QCOMPARE(line.options.listenAddress, QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(line.options.databasePath, QStringLiteral("/var/lib/brontide/sale.db"));
    QCOMPARE(line.logLevel, LogLevel::Info);
    QCOMPARE(line.options.statementTimeoutMs, 30000);
    QCOMPARE(line.options.tlsCertificatePath, QStringLiteral("/etc/brontide/server.pem"));
    QCOMPARE(line.options.tlsKeyPath, QStringLiteral("/etc/brontide/server.key"));
}

void tst_CommandLine::packagedFileReads()
{
    const QString packaged = sourceText("packaging/brontide.conf");
    // Without this check an unreadable file would be parsed as empty text, and the failure would
    // point at a setting instead.
    QVERIFY(!packaged.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CommandLine line;
    try {
        line = parsedFrom(dir, packaged);
    } catch (const UsageError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QCOMPARE(int(line.options.port), 211);
    QCOMPARE(line.options.listenAddress, QHostAddress(QHostAddress::Any));
    QCOMPARE(line.options.databasePath, QStringLiteral("/var/lib/brontide/sale.db"));
    QCOMPARE(line.options.tlsCertificatePath, QString()); // offered, commented out
}

void tst_CommandLine::fileSyntax_data()
{
    QTest::addColumn<QString>("text");     // after "[server]\n"
    QTest::addColumn<QString>("database"); // the value read; empty when refused
    QTest::addColumn<QString>("refusal");  // part of the message; empty when read

    QTest::newRow("comment after a value") << QStringLiteral("database = /srv/a.db   # the live file") << QStringLiteral("/srv/a.db") << QString();
    QTest::newRow("semicolon comment after a value") << QStringLiteral("database = /srv/a.db ; x") << QStringLiteral("/srv/a.db") << QString();
    // A # starts a comment only after a blank; compare the first row, where blanks precede it.
    QTest::newRow("# inside a word stays") << QStringLiteral("database = /srv/a#b.db") << QStringLiteral("/srv/a#b.db") << QString();
    QTest::newRow("quoted blank and #") << QStringLiteral("database = \"/srv/sales #2/a.db\"  # c")
                                        << QStringLiteral("/srv/sales #2/a.db") << QString();
    // With the C++ escapes removed the file holds "/srv/\"q\".db", which must read as /srv/"q".db.
    QTest::newRow("escaped quote") << QStringLiteral("database = \"/srv/\\\"q\\\".db\"") << QStringLiteral("/srv/\"q\".db") << QString();
    // QSettings' own INI reading would split this value into a list at the comma; here it has to
    // stay one path.
    QTest::newRow("comma") << QStringLiteral("database = /srv/a,b.db") << QStringLiteral("/srv/a,b.db") << QString();
    QTest::newRow("comment lines and blanks") << QStringLiteral("# one\n; two\n\n  database=/srv/a.db  \n")
                                              << QStringLiteral("/srv/a.db") << QString();
    // Only a comment may follow the closing quote, as in the quoted row above; the message repeats
    // the leftover word.
    QTest::newRow("text after the closing quote") << QStringLiteral("database = \"/srv/a.db\" old") << QString()
                                                  << QStringLiteral("第 2 行的 [server] database：引号之后还有“old”");
    QTest::newRow("quote not closed") << QStringLiteral("database = \"/srv/a.db") << QString()
                                      << QStringLiteral("第 2 行的 [server] database：引号没有结束");
    QTest::newRow("key given twice") << QStringLiteral("database = /a.db\nport = 1\ndatabase = /b.db") << QString()
                                     << QStringLiteral("中的 [server] database 写了两次（第 2 行和第 4 行）");
    QTest::newRow("a line without =") << QStringLiteral("database /a.db") << QString()
                                      << QStringLiteral("第 2 行无法识别：“database /a.db”");
    QTest::newRow("group not closed") << QStringLiteral("[server") << QString() << QStringLiteral("第 2 行的组名写法有误");
}

void tst_CommandLine::fileSyntax()
{
    QFETCH(QString, text);
    QFETCH(QString, database);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both outcomes share this block: a row that is read must have an empty refusal, and one that
    // throws must have a refusal text.
    try {
        const CommandLine line = parsedFrom(dir, QStringLiteral("[server]\n") + text + u'\n');
        QVERIFY2(refusal.isEmpty(), "read where it should be refused");
        QCOMPARE(line.options.databasePath, database);
    } catch (const UsageError &error) {
        QVERIFY2(!refusal.isEmpty() && error.message().contains(refusal), qPrintable(error.message()));
        // Whatever the reason, the message must name the file by its full path.
        QVERIFY2(error.message().contains(dir.filePath(QStringLiteral("test.conf"))), qPrintable(error.message()));
    }
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
