// Brontide --add-operator as an administrator runs it: an empty password is refused
// (from BRONTIDE_PASSWORD or from standard input), and a name that exists already
// keeps its password unless --reset-password asks for a new one (without a terminal
// nobody can be asked). Nothing is stored by a refused command.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sqlite3.h>

namespace {
// A process that did not end normally is reported as exit code -1, so a crash cannot pass for one
// of the codes the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
    QByteArray describe() const { return ("exit " + QByteArray::number(exitCode) + "\nstdout: " + out + "\nstderr: " + err).toUtf8(); }
};

// password: BRONTIDE_PASSWORD when set; input: what standard input holds.
Outcome addOperator(const QString &database, const QString &name, const std::optional<QString> &password,
                    const QByteArray &input, const QStringList &more = {})
{
    // The optional has three cases: no value leaves BRONTIDE_PASSWORD unset, an empty string sets
    // it to nothing, and any other string is the password itself.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The shell that runs the tests may have this variable set. Without the removal, a case meant
    // for standard input would take its password from there.
    environment.remove(QStringLiteral("BRONTIDE_PASSWORD"));
    if (password)
        environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), *password);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(BRONTIDE_PATH),
                  QStringList{QStringLiteral("--database"), database, QStringLiteral("--add-operator"), name} + more);
    // Closing the write channel after the input gives the program an end of file, so a read past
    // the input returns instead of waiting. Standard input is a pipe here, not a terminal, which
    // the "no terminal to ask" row relies on.
    process.write(input);
    process.closeWriteChannel();
    Outcome outcome;
    if (!process.waitForFinished(60000))
        process.kill();
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// The stored hash of each operator, read with the SQLite library itself.
QMap<QString, QString> storedOperators(const QString &database)
{
    // The result is empty when the database cannot be opened or queried, so callers have to check
    // that it holds the operator they expect.
    QMap<QString, QString> stored;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    // Opened read-only, so that looking at a missing database does not create one.
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, "select username, password1 from user1", -1, &statement, nullptr) == SQLITE_OK) {
        // SQLite's text pointers last only until the next step, hence the copies into QString.
        while (sqlite3_step(statement) == SQLITE_ROW)
            stored.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1))));
    }
    // The statement goes first, since sqlite3_close refuses a connection that still has one. Both
    // calls accept the null left by a failure above.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return stored;
}
} // namespace

// The rows of refusals share one database and must each leave it as they found it. The test that
// does change a password makes its own.
class tst_AddOperator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void resetOnlyWhenAsked();

private:
    QTemporaryDir m_dir;
    QString m_database;
};

// Creates the operator the refusals start from. If this fails, Qt Test skips the other tests.
void tst_AddOperator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_database = m_dir.filePath(QStringLiteral("sale.db"));
    const Outcome first = addOperator(m_database, QStringLiteral("张三"), QStringLiteral("旧口令"), {});
    QVERIFY2(first.exitCode == 0 && first.out.contains(QStringLiteral("已添加操作员“张三”")), first.describe().constData());
}

void tst_AddOperator::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("message");

    const QString empty = QStringLiteral("操作员的口令不能为空");
    // The new name 李四 leaves the empty password as the reason to refuse. The variable is set but
    // empty here, while in the next row it is not set at all and the password comes from the
    // input.
    QTest::newRow("empty BRONTIDE_PASSWORD") << QStringLiteral("李四") << std::optional<QString>(QString()) << QByteArray()
                                             << QStringList() << empty;
    QTest::newRow("empty line on standard input") << QStringLiteral("李四") << std::optional<QString>() << QByteArray("\n")
                                                  << QStringList() << empty;
    // The name exists and the reset is asked for, so nothing but the empty password is left to
    // refuse.
    QTest::newRow("empty password for a reset") << QStringLiteral("张三") << std::optional<QString>(QString()) << QByteArray()
                                                << QStringList{QStringLiteral("--reset-password")} << empty;
    // The password is good and the input even says "y", but an answer that comes through a pipe
    // must not count as consent.
    QTest::newRow("existing name, no terminal to ask")
        << QStringLiteral("张三") << std::optional<QString>(QStringLiteral("新口令")) << QByteArray("y\n") << QStringList()
        << QStringLiteral("操作员“张三”已存在，口令未改动；要重设其口令，请加上 --reset-password");
}

void tst_AddOperator::refusals()
{
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, password);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, more);
    QFETCH(QString, message);
    const QMap<QString, QString> before = storedOperators(m_database);
    // Guards the comparison at the end: two failed reads would both give empty maps and compare as
    // equal.
    QCOMPARE(before.keys(), QStringList{QStringLiteral("张三")});

    const Outcome refused = addOperator(m_database, name, password, input, more);
    QVERIFY2(refused.exitCode == 1, refused.describe().constData());
    QVERIFY2(refused.err.contains(QStringLiteral("Brontide：") + message), refused.describe().constData());
    // Names and hashes are both compared, so this catches an added 李四 as well as a changed
    // password of 张三.
    QCOMPARE(storedOperators(m_database), before);
}

void tst_AddOperator::resetOnlyWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("sale.db"));
    QCOMPARE(addOperator(database, QStringLiteral("王五"), QStringLiteral("一"), {}).exitCode, 0);
    const QString first = storedOperators(database).value(QStringLiteral("王五"));
    const Outcome reset = addOperator(database, QStringLiteral("王五"), QStringLiteral("二"), {}, {QStringLiteral("--reset-password")});
    QVERIFY2(reset.exitCode == 0 && reset.out.contains(QStringLiteral("操作员“王五”已存在，口令已重设")), reset.describe().constData());
    const QString second = storedOperators(database).value(QStringLiteral("王五"));
    // value() gives an empty string for an operator that is not found, which would differ from the
    // first hash without any reset having happened.
    QVERIFY(!second.isEmpty() && second != first);

    // --reset-password belongs to --add-operator.
    QProcess alone;
    alone.start(QStringLiteral(BRONTIDE_PATH), {QStringLiteral("--database"), database, QStringLiteral("--reset-password")});
    QVERIFY(alone.waitForFinished(60000));
    // Wrong use of the options exits with 2, whereas a refused command exits with 1.
    QCOMPARE(alone.exitCode(), 2);
    QVERIFY(QString::fromUtf8(alone.readAllStandardError()).contains(QStringLiteral("--reset-password 只能与 --add-operator 一起使用")));
}

QTEST_GUILESS_MAIN(tst_AddOperator)
#include "tst_addoperator.moc"
