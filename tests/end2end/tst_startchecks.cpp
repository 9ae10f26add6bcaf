// What Brontide does at start with the database it is given, as an administrator
// sees it: a new or current database is served, an older one is migrated first, and
// anything else (newer, unrelated, not a database, damaged, unreadable, a folder, a
// missing folder) is refused with a message naming the cause, with nothing written to
// or beside the refused file. The same for a PostgreSQL database, on a throwaway
// cluster: fresh, current, older, newer, unrelated.
#include "BrontideProcess.h"
#include "PgCluster.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <sqlite3.h>
#include <unistd.h>

namespace {


// Runs SQL on a file with the SQLite library itself, outside the program under test.
bool runSql(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK
        && sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        qWarning("%s", sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

QString scalar(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *stmt = nullptr;
    QString value;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

QByteArray schemaScript()
{
    QFile file(QStringLiteral(SOURCE_DIR "/schema/sale.sql"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sales database as a release of the given schema version left it, with one customer.
bool salesDatabase(const QString &path, int version)
{
    return runSql(path, schemaScript() + "INSERT INTO kh (khid, khname) VALUES ('K01', '甲公司');"
                            + "PRAGMA user_version = " + QByteArray::number(version) + ";");
}

// Pages after the first (the schema) overwritten with a pattern. At the current
// version, so that a start has no schema step to run on it.
bool damage(const QString &path)
{
    if (!runSql(path, schemaScript() + "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                                       " INSERT INTO kh (khid, khname) SELECT 'K' || i, '客户' || i FROM n;"
                                       "PRAGMA user_version = 2;"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 3 * 4096)
        return false;
    file.seek(4096);
    return file.write(QByteArray(file.size() - 4096, '\x5a')) > 0;
}

// The folder's entries with the content of each file: what "nothing written" compares.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(info.filePath());
        entries.insert(info.fileName(), info.isFile() && file.open(QIODevice::ReadOnly)
                                            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                            : QByteArray("folder"));
    }
    return entries;
}

using Prepare = std::function<QString(const QString &folder)>; // returns the --database argument

// PostgreSQL: the first cell of a query, as text ("" for none or NULL).
QString pgScalar(const QString &uri, const QByteArray &sql)
{
    PGconn *conn = PQconnectdb(uri.toUtf8().constData());
    QString value;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult *result = PQexec(conn, sql.constData());
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            value = QString::fromUtf8(PQgetvalue(result, 0, 0));
        else if (PQresultStatus(result) != PGRES_TUPLES_OK)
            value = QStringLiteral("error: ") + QString::fromUtf8(PQresultErrorMessage(result));
        PQclear(result);
    }
    PQfinish(conn);
    return value;
}

QByteArray sourceFile(const char *name)
{
    QFile file(QStringLiteral(SOURCE_DIR "/schema/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a start could change in a PostgreSQL database: its relations, its schema
// version and its privileges.
QString pgFingerprint(const QString &uri)
{
    return pgScalar(uri, "SELECT coalesce(string_agg(c.relname || ':' || c.relkind || ':' || coalesce(c.relacl::text, ''), "
                         "',' ORDER BY c.relname), '') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                         "WHERE n.nspname = 'public'")
        + u'|' + pgScalar(uri, "SELECT coalesce(datacl::text, '') FROM pg_database WHERE datname = current_database()")
        + u'|' + pgScalar(uri, "SELECT coalesce(nspacl::text, '') FROM pg_namespace WHERE nspname = 'public'")
        + u'|' + pgScalar(uri, "SELECT coalesce(proacl::text, '') FROM pg_proc WHERE proname = 'set_config'")
        + u'|' + pgScalar(uri, "SELECT string_agg(version::text, ',') FROM brontide_schema"); // or its error
}

// One start of the server: whether it came to serve (then it is stopped), how it
// ended, what it said.
struct Start {
    bool serving = false;
    int exitCode = -1;
    QString err;
    QByteArray described;
};

Start startServer(const QString &program, const QStringList &arguments)
{
    Start start;
    BrontideProcess server(program);
    start.serving = server.start(arguments);
    if (start.serving && !server.stop())
        qWarning("the server did not stop when asked");
    start.exitCode = server.exitCode();
    start.err = server.err();
    start.described = server.describe();
    return start;
}

} // namespace

class tst_StartChecks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsOrRefuses_data();
    void startsOrRefuses();
    void postgresStartsOrRefuses_data();
    void postgresStartsOrRefuses();
};

void tst_StartChecks::initTestCase()
{
    QVERIFY2(!schemaScript().isEmpty(), SOURCE_DIR "/schema/sale.sql");
}

void tst_StartChecks::startsOrRefuses_data()
{
    QTest::addColumn<Prepare>("prepare");
    QTest::addColumn<QStringList>("extraArguments");
    QTest::addColumn<bool>("dropPrivileges"); // as root, run the server as nobody
    QTest::addColumn<QString>("refusal");     // empty: the server starts and serves
    QTest::addColumn<QString>("versionAfter");

    const auto file = [](const QString &folder) { return QDir(folder).filePath(QStringLiteral("sale.db")); };

    QTest::newRow("fresh") << Prepare(file) << QStringList() << false << QString() << QStringLiteral("4");
    QTest::newRow("version 1, without the data rules") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return salesDatabase(path, 1) ? path : QString();
    }) << QStringList() << false << QString() << QStringLiteral("4");
    QTest::newRow("older, lacking an index") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return salesDatabase(path, 0) && runSql(path, "DROP INDEX xsdtb_rq;") ? path : QString();
    }) << QStringList() << false << QString() << QStringLiteral("4");
    QTest::newRow("newer") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return salesDatabase(path, 7) ? path : QString();
    }) << QStringList() << false << QStringLiteral("结构版本为 7，比本程序支持的版本 4 新") << QStringLiteral("7");
    QTest::newRow("unrelated SQLite file") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return runSql(path, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes (body) VALUES ('x');")
            ? path
            : QString();
    }) << QStringList() << false << QStringLiteral("不是销售数据库") << QStringLiteral("0");
    QTest::newRow("not a database") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        QFile text(path);
        return text.open(QIODevice::WriteOnly) && text.write(QByteArray(8192, 'x')) == 8192 ? path : QString();
    }) << QStringList() << false << QStringLiteral("不是 SQLite 数据库") << QString();
    QTest::newRow("damaged pages") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return damage(path) ? path : QString();
    }) << QStringList() << false << QStringLiteral("已损坏") << QStringLiteral("2");
    QTest::newRow("damaged pages, check skipped") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return damage(path) ? path : QString();
    }) << QStringList{QStringLiteral("--skip-quick-check")} << false << QString() << QStringLiteral("4");
    QTest::newRow("unreadable") << Prepare([=](const QString &folder) {
        const QString path = file(folder);
        return salesDatabase(path, 1) && QFile::setPermissions(path, QFileDevice::Permissions()) ? path : QString();
    }) << QStringList() << true << QStringLiteral("没有权限读写数据库文件") << QString();
    QTest::newRow("a folder") << Prepare([](const QString &folder) { return folder; }) << QStringList() << false
                              << QStringLiteral("是一个文件夹") << QString();
    QTest::newRow("missing folder") << Prepare([](const QString &folder) {
        return QDir(folder).filePath(QStringLiteral("nowhere/sale.db"));
    }) << QStringList() << false << QStringLiteral("文件夹“") + QStringLiteral("%1/nowhere”不存在") << QString();
}

void tst_StartChecks::startsOrRefuses()
{
    QFETCH(Prepare, prepare);
    QFETCH(QStringList, extraArguments);
    QFETCH(bool, dropPrivileges);
    QFETCH(QString, refusal);
    QFETCH(QString, versionAfter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(folder));
    const QString database = prepare(folder);
    QVERIFY2(!database.isEmpty(), "fixture");
    refusal.replace(QStringLiteral("%1"), folder);
    const QMap<QString, QByteArray> before = snapshot(folder);

    QString program = QStringLiteral(BRONTIDE_PATH);
    QStringList arguments{QStringLiteral("--database"), database, QStringLiteral("--port"), QStringLiteral("0"),
                          QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless")};
    arguments += extraArguments;
    if (dropPrivileges && ::geteuid() == 0) {
        // Root reads every file; an operator's server account does not.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
        arguments.prepend(program);
        arguments = QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                QStringLiteral("--clear-groups"), QStringLiteral("--")}
            + arguments;
        program = QStringLiteral("setpriv");
    }

    const Start start = startServer(program, arguments);
    const bool serving = start.serving;
    const QString &err = start.err;
    const QByteArray &described = start.described;

    if (refusal.isEmpty()) {
        QVERIFY2(serving, described.constData());
        QCOMPARE(scalar(database, "PRAGMA user_version"), versionAfter);
        QCOMPARE(scalar(database, "SELECT count(*) FROM sqlite_master WHERE name IN ('xsdtb_rq', 'user1', 'xsdview')"),
                 QStringLiteral("3"));
        if (!extraArguments.contains(QStringLiteral("--skip-quick-check")))
            QCOMPARE(scalar(database, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), QStringLiteral("12"));
        return;
    }
    QVERIFY2(!serving, described.constData());
    QCOMPARE(start.exitCode, 1);
    QVERIFY2(err.contains(QStringLiteral("Brontide：")) && err.contains(refusal), described.constData());
    QVERIFY2(!err.contains(QStringLiteral("unable to open database file")), described.constData());
    QCOMPARE(snapshot(folder), before); // nothing written, nothing created beside it
    if (!versionAfter.isEmpty())
        QCOMPARE(scalar(database, "PRAGMA user_version"), versionAfter);
}

void tst_StartChecks::postgresStartsOrRefuses_data()
{
    QTest::addColumn<QByteArray>("setup");  // SQL run on the new, empty database
    QTest::addColumn<QString>("refusal");   // empty: the server starts and serves
    QTest::addColumn<QString>("versionAfter");
    QTest::addColumn<QByteArray>("undo");   // SQL run afterwards on the cluster

    // The schema as the program's own scripts make it, at version 1 (before the rules).
    const QByteArray schema = sourceFile("sale-postgresql.sql") + sourceFile("access-postgresql.sql");
    QTest::newRow("fresh") << QByteArray() << QString() << QStringLiteral("4") << QByteArray();
    QTest::newRow("version 1, without the data rules") << schema << QString() << QStringLiteral("4") << QByteArray();
    QTest::newRow("older, lacking an index") << schema + "DROP INDEX xsdtb_rq; UPDATE brontide_schema SET version = 0;"
                                             << QString() << QStringLiteral("4") << QByteArray();
    QTest::newRow("older, without a version table") << schema + "DROP INDEX xsdzb_chid; DROP TABLE brontide_schema;"
                                                    << QString() << QStringLiteral("4") << QByteArray();
    QTest::newRow("newer") << schema + "UPDATE brontide_schema SET version = 7;"
                           << QStringLiteral("结构版本为 7，比本程序支持的版本 4 新") << QStringLiteral("7") << QByteArray();
    QTest::newRow("unrelated") << QByteArray("CREATE TABLE notes (id integer PRIMARY KEY, body text);"
                                             "INSERT INTO notes VALUES (1, 'x');")
                               << QStringLiteral("不是销售数据库") << QString() << QByteArray();
    QTest::newRow("lacking a view") << schema + "DROP VIEW xsdview;" << QStringLiteral("缺少本系统的表或视图：xsdview")
                                    << QStringLiteral("1") << QByteArray();
    // The role for client texts made a superuser by someone: no start, nothing created,
    // and the statement that fixes it named.
    QTest::newRow("client role a superuser") << QByteArray("ALTER ROLE brontide_client SUPERUSER;")
                                             << QStringLiteral("ALTER ROLE brontide_client NOSUPERUSER;") << QString()
                                             << QByteArray("ALTER ROLE brontide_client NOSUPERUSER");
}

void tst_StartChecks::postgresStartsOrRefuses()
{
    QFETCH(QByteArray, setup);
    QFETCH(QString, refusal);
    QFETCH(QString, versionAfter);
    QFETCH(QByteArray, undo);
    const auto undone = qScopeGuard([&] {
        if (!undo.isEmpty())
            PgCluster::shared().adminExec(QString::fromUtf8(undo));
    });

    QString database;
    try {
        database = PgCluster::shared().createDatabase();
        if (!setup.isEmpty())
            PgCluster::shared().adminExec(QString::fromUtf8(setup), PgCluster::databaseName(database));
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    const QString before = pgFingerprint(database);

    const Start start = startServer(QStringLiteral(BRONTIDE_PATH),
                                    {QStringLiteral("--database"), database, QStringLiteral("--port"), QStringLiteral("0"),
                                     QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless")});
    const bool serving = start.serving;
    const QString &err = start.err;
    const QByteArray &described = start.described;

    if (refusal.isEmpty()) {
        QVERIFY2(serving, described.constData());
        QCOMPARE(pgScalar(database, "SELECT string_agg(version::text, ',') FROM brontide_schema"), versionAfter);
        QCOMPARE(pgScalar(database, "SELECT count(*) FROM pg_class WHERE relname IN ('xsdtb_rq', 'xsdzb_chid', 'user1', 'xsdview')"),
                 QStringLiteral("4"));
        // The data rules (4), the audit rules (2), the history of six tables and its seal.
        QCOMPARE(pgScalar(database, "SELECT count(*) FROM pg_trigger WHERE NOT tgisinternal"), QStringLiteral("13"));
        return;
    }
    QVERIFY2(!serving, described.constData());
    QCOMPARE(start.exitCode, 1);
    QVERIFY2(err.contains(QStringLiteral("Brontide：")) && err.contains(refusal), described.constData());
    QCOMPARE(pgFingerprint(database), before); // nothing written
    if (!versionAfter.isEmpty())
        QCOMPARE(pgScalar(database, "SELECT string_agg(version::text, ',') FROM brontide_schema"), versionAfter);
}

QTEST_GUILESS_MAIN(tst_StartChecks)
#include "tst_startchecks.moc"
