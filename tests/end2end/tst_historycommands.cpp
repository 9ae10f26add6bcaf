// Brontide's administration of audit rights and of the change history, run as an
// administrator runs it: --grant-audit and --revoke-audit (exit 2 for a name nobody
// has), and --verify-history, which finds an entry changed, removed or put out of
// order in the file, and still passes on a copy made with --copy-to.
#include "Database.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {
// The exit code is -1 when the program crashed, which no expected value in these tests equals.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray describe() const { return ("exit " + QByteArray::number(exitCode) + "\nstdout: " + out + "\nstderr: " + err).toUtf8(); }
};

// Runs one Brontide command with its input closed and collects both outputs. The password is set
// for each run, so init() can add an operator without being asked for it.
Outcome brontide(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"BRONTIDE_PASSWORD"_s, u"pw-甲-1"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRONTIDE_PATH), arguments);
    process.closeWriteChannel();
    Outcome outcome;
    if (!process.waitForFinished(60000))
        process.kill();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Statements run on the file with the SQLite library itself, as someone with access
// to the file could: no trigger of the server's connections runs.
bool tamper(const QString &database, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    // sqlite3_exec runs all statements of the text in turn and stops at the first error, which the
    // rows with several statements depend on. The handle is closed after a failed open as well;
    // closing a null handle does nothing.
    bool done = sqlite3_open(database.toUtf8().constData(), &db) == SQLITE_OK
                && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}
} // namespace

// init() runs before each test function and each data row, so each starts from its own database
// with the same five entries and can damage it without affecting the others.
class tst_HistoryCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void auditRight();
    void verifyFindsTampering_data();
    void verifyFindsTampering();
    void copyStillVerifies();

private:
    QTemporaryDir m_dir;
    QString m_database;
};

void tst_HistoryCommands::init()
{
    // Static, so it counts on from one call to the next and gives sale-1.db, sale-2.db and so on
    // in the one shared folder.
    static int run = 0;
    m_database = m_dir.filePath(u"sale-%1.db"_s.arg(++run));
    const Outcome added = brontide({u"--database"_s, m_database, u"--add-operator"_s, u"甲"_s});
    QVERIFY2(added.exitCode == 0, added.describe().constData());
    // Five entries, written by the server's own connection.
    auto db = Database::open(m_database);
    // Set before the first statement, so that the entries carry this operator. The row "operator
    // changed" later puts another name in its place.
    db->setChangeAuthor(u"甲"_s, u"10.1.1.1"_s);
    // Three statements: the rows of one statement would share one entry.
    db->execute(u"insert into kh (khid, khname) values ('K1', '华联')"_s);
    // The entries are numbered in the order of the statements: seq 1 to 3 are the inserts of K1,
    // K2 and K3, 4 is the update and 5 the delete. The rows of verifyFindsTampering_data depend on
    // these numbers, so a statement added or moved here changes what they hit.
    db->execute(u"insert into kh (khid, khname) values ('K2', '物美')"_s);
    db->execute(u"insert into kh (khid, khname) values ('K3', '家乐福')"_s);
    db->execute(u"update kh set khname = '华联超市' where khid = 'K1'"_s);
    db->execute(u"delete from kh where khid = 'K3'"_s);
}

void tst_HistoryCommands::auditRight()
{
    const Outcome granted = brontide({u"--database"_s, m_database, u"--grant-audit"_s, u"甲"_s});
    QVERIFY2(granted.exitCode == 0, granted.describe().constData());
    auto db = Database::open(m_database);
    // Prepares the query anew on each call, so it sees what another process has just written to
    // the file. An operator who is not found counts as having no right.
    auto right = [&] {
        auto statement = db->prepare(u"select canaudit from user1 where username = '甲'"_s);
        return statement->next() && statement->value(0).toBool();
    };
    QVERIFY(right());
    // Only 甲 was added by init(), so this name is unknown. The code must be 2, and the message
    // must name the operator on stderr.
    const Outcome unknown = brontide({u"--database"_s, m_database, u"--grant-audit"_s, u"乙"_s});
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY2(unknown.err.contains(u"没有名为“乙”的操作员"_s), unknown.describe().constData());
    const Outcome revoked = brontide({u"--database"_s, m_database, u"--revoke-audit"_s, u"甲"_s});
    QVERIFY2(revoked.exitCode == 0, revoked.describe().constData());
    QVERIFY(!right());
}

void tst_HistoryCommands::verifyFindsTampering_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Empty text means that nothing is altered. The check then passes and reports all 5 entries.
    QTest::newRow("intact") << QByteArray() << 0 << u"共 5 条"_s;
    // Entry 2 is the insert of K2, the one whose text contains 物美, so the replacement really
    // changes it.
    QTest::newRow("changed") << QByteArray("update brontide_history set changes = replace(changes, '物美', '沃尔玛') where seq = 2")
                             << 1 << u"第 2 条"_s;
    QTest::newRow("operator changed") << QByteArray("update brontide_history set username = '乙' where seq = 4") << 1
                                      << u"第 4 条"_s;
    QTest::newRow("removed") << QByteArray("delete from brontide_history where seq = 3") << 1 << u"第 3 条缺失"_s;
    // Deletes entry 5 and gives entry 4 its number, so that the highest number is still 5. The
    // file then holds 1, 2, 3 and 5, and the report must name entry 5.
    QTest::newRow("last removed") << QByteArray("delete from brontide_history where seq = 5; "
                                                "update brontide_history set seq = 5 where seq = 4") << 1 << u"第 5 条"_s;
    // Swaps entries 2 and 3 by way of -1, so that no two rows have the same seq at any moment.
    // Their contents stay as they were; only the order is wrong, and entry 2 is the first to be
    // out of place.
    QTest::newRow("two swapped") << QByteArray("update brontide_history set seq = -1 where seq = 2; "
                                               "update brontide_history set seq = 2 where seq = 3; "
                                               "update brontide_history set seq = 3 where seq = -1")
                                 << 1 << u"第 2 条"_s;
}

void tst_HistoryCommands::verifyFindsTampering()
{
    QFETCH(QByteArray, sql);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    if (!sql.isEmpty())
        QVERIFY(tamper(m_database, sql));
    const Outcome verified = brontide({u"--database"_s, m_database, u"--verify-history"_s});
    QCOMPARE(verified.exitCode, exitCode);
    // A passed check reports on stdout and a failed one on stderr, so the expected text is looked
    // up in the stream that fits the exit code.
    QVERIFY2((exitCode == 0 ? verified.out : verified.err).contains(said), verified.describe().constData());
}

// Checks the copy twice over: it must carry the history along, and it must accept new entries
// after it.
void tst_HistoryCommands::copyStillVerifies()
{
    const QString copy = m_dir.filePath(u"copy.db"_s);
    const Outcome copied = brontide({u"--database"_s, m_database, u"--copy-to"_s, copy});
    QVERIFY2(copied.exitCode == 0, copied.describe().constData());
    // The copy's own changes chain on from the last copied entry.
    {
        // The inner block closes this connection before the command below opens the copy in
        // another process.
        auto db = Database::open(copy);
        db->execute(u"update kh set tel = '123' where khid = 'K2'"_s);
    }
    const Outcome verified = brontide({u"--database"_s, copy, u"--verify-history"_s});
    // Five copied entries and the one update just made give 6.
    QVERIFY2(verified.exitCode == 0 && verified.out.contains(u"共 6 条"_s), verified.describe().constData());
}

QTEST_GUILESS_MAIN(tst_HistoryCommands)
#include "tst_historycommands.moc"
