// Brontide --backup while clients keep saving invoices through a running server: each
// copy is a single, sound file holding only whole invoices, and it is taken while the
// writers go on. A backup stopped half-way (Ctrl+C, SIGTERM) leaves no file behind.
#include "ClientDataSet.h"
#include "Error.h"
#include "SalesSeed.h"
#include "ServerThread.h"
#include "SocketConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <csignal>

namespace {

// Also the slack allowed when a copy is counted, since each writer can have one invoice stored but
// not yet counted.
constexpr int kWriters = 3;
constexpr int kWaitMs = 120 * 1000;

// Invoice n of a writer has 1 to 7 lines, so a torn copy shows as a wrong count.
int linesOf(int n) { return 1 + n % 7; }
// Writer 2 and n = 15 give "B2-000015". The writer's number keeps the ids of parallel writers
// apart, and the "B" is what the count queries select by.
QString invoiceId(int writer, int n) { return QStringLiteral("B%1-%2").arg(writer).arg(n, 6, 10, QLatin1Char('0')); }

// The test thread reads saved while the writer runs, hence the atomic. The atomic also makes the
// struct impossible to copy or move, so the writers are kept through pointers.
struct Writer {
    std::atomic<int> saved{0};
    QString failure;
};

// Runs on a thread of its own with its own connection, until stop is set or an invoice fails. The
// connection is declared before the data sets that use it, and so outlives them.
void writeInvoices(const ServerThread &server, int writer, const std::atomic<bool> &stop, Writer &run)
{
    try {
        SocketConnection connection;
        server.connectAndLogin(connection);
        connection.setTimeoutMs(kWaitMs);
        ClientDataSet headers;
        headers.setRemoteServer(&connection);
        headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
        headers.setCommandText(QStringLiteral("select * from xsdtb where xsdid = :xsdid"));
        // No writer makes an invoice with this id, so the data set does not load any of theirs
        // when it opens.
        headers.setParam(QStringLiteral("xsdid"), QStringLiteral("none"));
        ClientDataSet lines;
        // The lines are nested in the header record, so the single applyUpdates on the headers
        // sends an invoice together with its lines. That makes the whole invoice the unit a copy
        // may or may not hold.
        lines.setDataSetField(&headers, QStringLiteral("ADOQueryxsdzb"));
        lines.open();
        // stop is looked at between invoices only, so an invoice once begun is still sent.
        for (int n = 0; !stop.load(); ++n) {
            const QString id = invoiceId(writer, n);
            headers.append();
            headers.fieldByName(QStringLiteral("xsdid"))->setAsString(id);
            headers.fieldByName(QStringLiteral("rq"))->setAsString(QStringLiteral("2025-07-01"));
            headers.fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K01"));
            // The lines are added while their header is still being inserted. For n = 9 there are
            // 1 + 9 % 7 = 3 lines, with the quantities 1, 2 and 3 and the amounts 2.5, 5 and 7.5.
            for (int l = 0; l < linesOf(n); ++l) {
                lines.append();
                lines.fieldByName(QStringLiteral("xsdid"))->setAsString(id);
                // The articles repeat after five: an invoice of seven lines uses C001 to C005,
                // then C001 and C002 again.
                lines.fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("C00%1").arg(1 + l % 5));
                lines.fieldByName(QStringLiteral("quantity1"))->setAsFloat(l + 1);
                lines.fieldByName(QStringLiteral("price1"))->setAsFloat(2.5);
                lines.fieldByName(QStringLiteral("money1"))->setAsFloat((l + 1) * 2.5);
                lines.post();
            }
            headers.post();
            if (headers.applyUpdates(0) != 0) {
                run.failure = QStringLiteral("invoice %1 refused").arg(id);
                return;
            }
            // Counted only after the server has accepted the invoice, so the count never runs
            // ahead of what is stored, but it can lag behind by one.
            ++run.saved;
        }
    } catch (const AppError &e) {
        // An exception that left the thread's function would end the whole test program.
        run.failure = e.message();
    }
}

// What a copy holds, read with the SQLite library itself.
struct Copy {
    QString check;        // quick_check's answer
    // Stays empty, and the counts stay at -1, when the copy cannot be opened, so an unreadable
    // copy fails the comparisons with "ok" and 0.
    qint64 invoices = -1;
    qint64 tornInvoices = -1; // headers whose line count is not their own
    qint64 orphanLines = -1;  // lines without a header
};

// Gives the first column of the first row, or -1 when the statement cannot be prepared or run,
// which no real count can equal.
qint64 count(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
}

// Called by SQLite as lines_of(xsdid), which lets a query compare the stored lines with the number
// the writer must have sent.
void lineCountOf(sqlite3_context *context, int, sqlite3_value **values)
{
    // "B<writer>-<n>": the lines invoice n was saved with.
    const QString id = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(values[0])));
    // For "B1-000009" the part after the dash is read as 9, which gives 3 lines.
    sqlite3_result_int(context, linesOf(id.section(u'-', 1).toInt()));
}

Copy readCopy(const QString &path)
{
    Copy copy;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        // quick_check answers with a single row "ok" for a sound database and otherwise with rows
        // naming the problems, so the first row is enough.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            copy.check = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        // Has to come before the torn invoices are counted: without the function that query cannot
        // be prepared and the count would be -1.
        sqlite3_create_function(db, "lines_of", 1, SQLITE_UTF8, nullptr, lineCountOf, nullptr, nullptr);
        copy.invoices = count(db, "select count(*) from xsdtb where xsdid like 'B%'");
        // An invoice without any lines is torn too, as linesOf never gives less than 1.
        copy.tornInvoices = count(db, "select count(*) from xsdtb t where xsdid like 'B%' and "
                                      "(select count(*) from xsdzb z where z.xsdid = t.xsdid) <> lines_of(t.xsdid)");
        // Not limited to the writers' ids: every line in the copy needs its header, the seeded
        // ones included.
        copy.orphanLines = count(db, "select count(*) from xsdzb z where not exists "
                                     "(select 1 from xsdtb t where t.xsdid = z.xsdid)");
    }
    sqlite3_close(db);
    return copy;
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

Run brontide(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(BRONTIDE_PATH), arguments);
    Run run;
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    // After a crash QProcess has no exit code of the program to give, so -1 stands in for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The writers go on during the sum, so it is no exact snapshot. As the counters only grow, it is
// at least the total when the call began and at most the total when it ended.
int saved(const std::vector<std::unique_ptr<Writer>> &writers)
{
    int total = 0;
    for (const auto &w : writers)
        total += w->saved.load();
    return total;
}

} // namespace

class tst_Backup : public QObject {
    Q_OBJECT
private slots:
    void copiesWholeInvoicesUnderLoad();
    void refusesWhatItMustNotDo_data();
    void refusesWhatItMustNotDo();
    void interruptedBackupLeavesNothing_data();
    void interruptedBackupLeavesNothing();
};

void tst_Backup::copiesWholeInvoicesUnderLoad()
{
    ServerThread server(seed::salesData);
    QTemporaryDir backups;
    QVERIFY(backups.isValid());

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<Writer>());
        // std::thread copies its arguments, hence the reference wrappers. The Writer itself lives
        // on the heap, so its reference stays good when the vector grows.
        threads.emplace_back(writeInvoices, std::cref(server), w, std::cref(stop), std::ref(*writers.back()));
    }
    // Declared last so that it runs first, also when a failed check returns early. The threads are
    // joined before the flag, the writers and the server they refer to are destroyed, and a
    // std::thread destroyed while joinable would end the program.
    const auto stopWriters = qScopeGuard([&] {
        stop = true;
        for (std::thread &t : threads)
            t.join();
    });
    // Makes sure that the writers are well under way before the first backup starts.
    QVERIFY(QTest::qWaitFor([&] { return saved(writers) >= 20; }, kWaitMs));

    qint64 previous = 0;
    for (int i = 0; i < 3; ++i) {
        const int before = saved(writers);
        const QString target = backups.filePath(QStringLiteral("copy%1.db").arg(i));
        const Run run = brontide({QStringLiteral("--database"), server.databasePath(), QStringLiteral("--backup"), target});
        // Read after the backup has ended, as the upper bound must cover what was saved meanwhile.
        // With 20 before, 26 after and three writers, a copy may hold 20 to 29 invoices: up to
        // three may be stored whose writers have not counted them yet.
        const int after = saved(writers);
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(target), qPrintable(run.out));

        const Copy copy = readCopy(target);
        QCOMPARE(copy.check, QStringLiteral("ok"));
        QCOMPARE(copy.tornInvoices, 0);
        QCOMPARE(copy.orphanLines, 0);
        // Every invoice saved before the backup began is in it; some saved while it ran
        // may be too. Later copies hold more: the writers never stopped.
        QVERIFY2(copy.invoices >= before && copy.invoices <= after + kWriters,
                 qPrintable(QStringLiteral("%1 invoices in the copy, %2 to %3 saved").arg(copy.invoices).arg(before).arg(after)));
        QVERIFY(copy.invoices > previous);
        previous = copy.invoices;
        // A single file: no journal beside it.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("-wal")));
        // The copy grows under the .part name, so none may be left once the backup has succeeded.
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".part")));
        // The count must rise again after the backup, so a backup that left the writers blocked
        // fails here.
        QVERIFY(QTest::qWaitFor([&] { return saved(writers) > after; }, kWaitMs));
    }
    stop = true;
    for (const auto &w : writers)
        QVERIFY2(w->failure.isEmpty(), qPrintable(w->failure));
}

void tst_Backup::refusesWhatItMustNotDo_data()
{
    QTest::addColumn<QString>("target"); // relative to a temporary folder
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<QString>("message");
    QTest::newRow("existing file") << QStringLiteral("old.db") << true << QStringLiteral("已存在");
    QTest::newRow("missing folder") << QStringLiteral("nowhere/copy.db") << false << QStringLiteral("不存在");
}

void tst_Backup::refusesWhatItMustNotDo()
{
    QFETCH(QString, target);
    QFETCH(bool, targetExists);
    QFETCH(QString, message);
    // The source is a good database in both rows, which leaves the target as the reason for the
    // refusal.
    ServerThread server(seed::salesData);
    QTemporaryDir dir;
    const QString path = dir.filePath(target);
    if (targetExists) {
        QFile old(path);
        // The file is closed at the end of this block, so its content is on disk before the
        // program looks at it.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older backup") > 0);
    }
    const Run run = brontide({QStringLiteral("--database"), server.databasePath(), QStringLiteral("--backup"), path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (targetExists) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // An error message alone would not do: the older backup must also still have its content,
        // byte for byte.
        QCOMPARE(old.readAll(), QByteArray("an older backup"));
    }
}

void tst_Backup::interruptedBackupLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("intoFolder"); // the target is a folder: the copy names itself
    QTest::newRow("Ctrl+C, a file named") << int(SIGINT) << false;
    QTest::newRow("SIGTERM, into a folder") << int(SIGTERM) << true;
}

void tst_Backup::interruptedBackupLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(bool, intoFolder);
    // A database large enough that the copy and its check take a while.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("sale.db"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(source).constData(), &db), SQLITE_OK);
    // The recursion yields the numbers 1 to 2500, each with a blob of 64 KiB, so the file holds
    // about 156 MiB.
    const int filled = sqlite3_exec(db, "CREATE TABLE xsdtb (xsdid TEXT); CREATE TABLE xsdzb (xsdid TEXT); CREATE TABLE user1 (u TEXT);"
                                        "CREATE TABLE filler (b BLOB);"
                                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500)"
                                        " INSERT INTO filler SELECT randomblob(65536) FROM n;",
                                    nullptr, nullptr, nullptr);
    // Closed before the result is checked, so that a failure does not leak the connection and the
    // backup finds no other one open.
    sqlite3_close(db);
    QCOMPARE(filled, SQLITE_OK);
    // A folder apart from the source, so that whatever is found in it at the end was left by the
    // backup.
    const QString targets = dir.filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(targets));
    const QString target = intoFolder ? targets : QDir(targets).filePath(QStringLiteral("copy.db"));

    QProcess backup;
    backup.start(QStringLiteral(BRONTIDE_PATH), {QStringLiteral("--database"), source, QStringLiteral("--backup"), target});
    QVERIFY(backup.waitForStarted(kWaitMs));
    // Stopped once the partial copy has begun to grow.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     // Searched by pattern, because the test does not know the name the copy gives
                     // itself inside a folder.
                     const QFileInfoList parts = QDir(targets).entryInfoList({QStringLiteral("*.part")}, QDir::Files);
                     // The wait also ends when the program does. A backup that fails or finishes
                     // early is then reported at once by the next check, not after two minutes.
                     return (!parts.isEmpty() && parts.first().size() > 0) || backup.state() == QProcess::NotRunning;
                 },
                 kWaitMs),
             "no partial copy appeared");
    QVERIFY2(backup.state() == QProcess::Running, "the backup ended before it could be stopped");
    // The system call, not QProcess::kill(), which sends SIGKILL on Unix and would leave the
    // program no chance to delete its file.
    QCOMPARE(::kill(pid_t(backup.processId()), signal), 0);
    QVERIFY(backup.waitForFinished(kWaitMs));

    const QString err = QString::fromUtf8(backup.readAllStandardError());
    QCOMPARE(backup.exitStatus(), QProcess::CrashExit); // ended by the signal, as the shell expects
    // On Unix QProcess gives the signal's number as the exit code of a process ended by one: 2 for
    // SIGINT, 15 for SIGTERM. Together with the message below, this shows that the program cleaned
    // up first and then still ended by the signal.
    QCOMPARE(backup.exitCode(), signal);
    QVERIFY2(err.contains(QStringLiteral("Brontide：备份被中断，未完成的备份文件已删除")), qPrintable(err));
    // Hidden entries and folders are listed too, so a leftover under another name or a journal
    // also fails the test.
    QCOMPARE(QDir(targets).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
