// Setting up PostgreSQL as the README says, on a cluster of this program's own: the
// README's statements, run as they stand, give a database that serves clients'
// statements as brontide_client only, and a start as the owner that logs no warning.
// A start refused for an unsafe role leaves neither schema nor roles behind, and each
// refusal names the statement that, run as the superuser, lets the next start pass.
#include "Database.h"
#include "PgCluster.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The statements of the README's PostgreSQL set-up: the here-document fed to psql.
QByteArray readmeSetup()
{
    // An unreadable file gives an empty result, which readmeSetupServes() reports as a set-up that
    // was not found.
    QFile file(QStringLiteral(SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    QByteArray sql;
    bool inside = false;
    for (const QByteArray &line : lines) {
        if (!inside) {
            // The line that opens the here-document only switches the state; the text collected
            // starts with the line after it.
            inside = line.contains("psql -v ON_ERROR_STOP=1 <<'SQL'");
            continue;
        }
        // Tested before the line is appended, so the closing word is not sent to psql. Trimming
        // allows for the indentation of the README's code block.
        if (line.trimmed() == "SQL")
            return sql;
        sql += (line.startsWith("    ") ? line.mid(4) : line) + '\n';
    }
    // Without a closing line nothing is returned, so half a script is not run.
    return {};
}

// The database sale and the role brontide come from the README's statements, so these addresses
// work only after readmeSetupServes() has run them.
QString ownerUri(const QString &tag)
{
    // A distinct address per start, so each start runs the start-up checks again.
    return u"postgresql:///sale?host=%1&port=5432&user=brontide&application_name=%2"_s.arg(
        PgCluster::shared().socketDir(), tag);
}

// Values arrive as text: callers compare a count with "0" and a boolean with "f".
QString superuserValue(const QString &sql, const QString &database = u"sale"_s)
{
    return PgCluster::shared().adminValue(sql, database);
}

// Warnings of the database layer logged while it lives.
class DatabaseWarnings {
public:
    // The list is shared by all instances, so it is emptied before the handler starts to fill it,
    // and two objects must not live at the same time.
    DatabaseWarnings() { s_seen.clear(); m_previous = qInstallMessageHandler(&DatabaseWarnings::handle); }
    ~DatabaseWarnings() { qInstallMessageHandler(m_previous); }
    const QStringList &seen() const { return s_seen; }

private:
    // Qt takes a plain function pointer, so this has no object to write to and uses the static
    // list. Messages it does not keep are not passed on to the earlier handler.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && context.category && QByteArrayView(context.category) == "brontide.db")
            s_seen << message;
    }
    static inline QStringList s_seen;
    QtMessageHandler m_previous;
};

} // namespace

// Qt Test runs the slots in the order declared, and here the order matters, as all share one
// cluster. The first needs a cluster without the program's roles, the second creates them and the
// database sale, and the last breaks and repairs what the second set up.
class TestPgSetup : public QObject {
    Q_OBJECT

private slots:
    void refusedStartLeavesNothingBehind();
    void readmeSetupServes();
    void refusalNamesItsFix_data();
    void refusalNamesItsFix();
};

void TestPgSetup::refusedStartLeavesNothingBehind()
{
    // A superuser address, and a client role made a superuser by someone else: the
    // server would create the two other roles and the schema, and must keep none.
    PgCluster &cluster = PgCluster::shared();
    cluster.adminExec(u"CREATE ROLE brontide_client LOGIN NOINHERIT SUPERUSER"_s);
    const QString uri = cluster.createDatabase();
    try {
        Database::open(uri);
        QFAIL("a superuser ran as the role for client texts");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"ALTER ROLE brontide_client NOSUPERUSER;"_s), qPrintable(e.message()));
    }
    const QString database = PgCluster::databaseName(uri);
    // Roles belong to the whole cluster but tables and functions to one database, so the queries
    // are sent to the database whose start was refused.
    QCOMPARE(superuserValue(u"SELECT count(*) FROM pg_roles WHERE rolname IN ('brontide_operator', 'brontide_login')"_s,
                            database),
             u"0"_s);
    QCOMPARE(superuserValue(u"SELECT count(*) FROM pg_class WHERE relname IN ('user1', 'xsdtb', 'brontide_schema')"_s,
                            database),
             u"0"_s);
    // proacl stays NULL until a grant or revoke touches the function, so 0 shows that the refused
    // start left its rights alone.
    QCOMPARE(superuserValue(u"SELECT count(*) FROM pg_proc WHERE proname = 'set_config' AND proacl IS NOT NULL"_s, database),
             u"0"_s);
    // A role outlives the database it was made for. Left here, it would make the README's CREATE
    // ROLE brontide_client fail in the next test.
    cluster.adminExec(u"DROP ROLE brontide_client"_s);
}

void TestPgSetup::readmeSetupServes()
{
    const QByteArray setup = readmeSetup();
    // Has to come before psql is run: given no input, psql would end with exit code 0 and seem to
    // have succeeded.
    QVERIFY2(setup.contains("CREATE ROLE brontide_client"), "the README's set-up was not found");
    PgCluster &cluster = PgCluster::shared();
    QProcess psql;
    // ON_ERROR_STOP makes psql end with a non-zero code at the first failing statement; otherwise
    // the exit code would not show it. -X keeps a user's psqlrc out.
    psql.start(u"psql"_s, {u"-X"_s, u"-q"_s, u"-v"_s, u"ON_ERROR_STOP=1"_s, u"-h"_s, cluster.socketDir(), u"-p"_s,
                           u"5432"_s, u"-U"_s, cluster.superuser(), u"-d"_s, u"postgres"_s});
    psql.write(setup);
    // psql reads its input until it ends, so without this it would wait for more until the
    // time-out.
    psql.closeWriteChannel();
    QVERIFY(psql.waitForFinished(60000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());

    // Created before the start so that warnings logged during the start-up checks are caught.
    DatabaseWarnings warnings;
    auto db = Database::open(ownerUri(u"readme"_s));
    QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen().join(u" | "_s)));
    QCOMPARE(superuserValue(u"SELECT rolsuper FROM pg_roles WHERE rolname = 'brontide'"_s), u"f"_s);
    db->execute(u"insert into user1 (username, password1) values ('张三', 'hash')"_s);

    db->setAccessPolicy(AccessPolicy::BeforeLogin);
    auto names = db->prepare(u"select username from user1"_s);
    QVERIFY(names->next());
    QCOMPARE(names->value(0).toString(), u"张三"_s);
    db->setAccessPolicy(AccessPolicy::Operator);
    // The half that names kh yields no row, so the row read is the second half's. current_user is
    // the role whose rights apply, session_user the one that logged in.
    auto who = db->prepare(u"select current_user, session_user from kh where false union all select current_user, session_user"_s);
    QVERIFY(who->next());
    QCOMPARE(who->value(0).toString(), u"brontide_operator"_s);
    QCOMPARE(who->value(1).toString(), u"brontide_client"_s);
    // The operator may use the table but not this column, although the row was stored through the
    // same connection before the policy was set.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->execute(u"select password1 from user1"_s));
    QVERIFY(warnings.seen().size() == 1); // the refusal above, in the database's words

    // The role for client texts is never the one the address names.
    try {
        Database::open(u"postgresql:///sale?host=%1&port=5432&user=brontide_client"_s.arg(cluster.socketDir()));
        QFAIL("the address named the role for client texts");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"postgresql://brontide@"_s), qPrintable(e.message()));
    }
}

void TestPgSetup::refusalNamesItsFix_data()
{
    QTest::addColumn<QString>("fault");    // run as the superuser in the database
    QTest::addColumn<QString>("named");    // in the refusal; empty: the owner repairs it quietly

    QTest::newRow("client is a superuser") << u"ALTER ROLE brontide_client SUPERUSER"_s
                                           << u"ALTER ROLE brontide_client NOSUPERUSER;"_s;
    // A refusal may name several attributes at once, so only the part that belongs to this fault
    // is looked for.
    QTest::newRow("client creates roles and databases") << u"ALTER ROLE brontide_client CREATEROLE CREATEDB"_s
                                                        << u"NOCREATEROLE NOCREATEDB"_s;
    QTest::newRow("client bypasses row security, replicates") << u"ALTER ROLE brontide_client BYPASSRLS REPLICATION"_s
                                                               << u"NOBYPASSRLS NOREPLICATION"_s;
    QTest::newRow("client inherits its roles") << u"ALTER ROLE brontide_client INHERIT"_s
                                               << u"ALTER ROLE brontide_client NOINHERIT;"_s;
    QTest::newRow("client reads server files") << u"GRANT pg_read_server_files TO brontide_client"_s
                                               << u"REVOKE pg_read_server_files FROM brontide_client;"_s;
    QTest::newRow("operator runs programs") << u"GRANT pg_execute_server_program TO brontide_operator"_s
                                            << u"REVOKE pg_execute_server_program FROM brontide_operator;"_s;
    QTest::newRow("login role creates databases") << u"ALTER ROLE brontide_login CREATEDB"_s
                                                  << u"ALTER ROLE brontide_login NOCREATEDB;"_s;
    QTest::newRow("large objects for everyone") << u"GRANT EXECUTE ON FUNCTION lo_create(oid) TO PUBLIC"_s
                                                << u"REVOKE EXECUTE ON FUNCTION lo_create(oid)"_s;
    QTest::newRow("session lock before login") << u"GRANT EXECUTE ON FUNCTION pg_advisory_lock(bigint) TO brontide_login"_s
                                               << u"pg_advisory_lock(bigint)"_s;
    QTest::newRow("client owns a table") << u"CREATE TABLE stray (a int); ALTER TABLE stray OWNER TO brontide_client"_s
                                         << u"REASSIGN OWNED BY brontide_client TO brontide;"_s;
    QTest::newRow("temporary tables for everyone") << u"GRANT TEMPORARY ON DATABASE sale TO PUBLIC"_s << QString();
    QTest::newRow("tables in public for everyone") << u"GRANT CREATE ON SCHEMA public TO PUBLIC"_s << QString();
}

// Breaks the set-up, expects a refusal, runs the statement the refusal names and starts again. The
// second start must pass without a warning, so each row hands a repaired cluster to the next one.
void TestPgSetup::refusalNamesItsFix()
{
    QFETCH(QString, fault);
    QFETCH(QString, named);
    PgCluster &cluster = PgCluster::shared();
    cluster.adminExec(fault, u"sale"_s);
    // The tag goes into the address unescaped, so spaces and commas become underscores: "client is
    // a superuser" turns into client_is_a_superuser.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"\\W"_s), u"_"_s);
    if (!named.isEmpty()) {
        QString message;
        try {
            Database::open(ownerUri(tag));
            QFAIL("the start was not refused");
        } catch (const DatabaseError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(named), qPrintable(message));
        // The statement is the tail of the message. The marker is three characters long, so it
        // begins at + 3; the last occurrence is taken in case earlier text holds the marker too.
        const qsizetype at = message.lastIndexOf(u"执行："_s);
        QVERIFY2(at >= 0, qPrintable(message));
        cluster.adminExec(message.mid(at + 3), u"sale"_s);
    }
    DatabaseWarnings warnings;
    // For rows without an expected refusal this is the first start after the fault, and it has to
    // repair the fault itself.
    Database::open(ownerUri(tag + u"_fixed"_s));
    QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen().join(u" | "_s)));
    // The two rights of the quiet rows, joined with OR: "f" means that neither is left.
    QCOMPARE(superuserValue(u"SELECT has_database_privilege('brontide_client', 'sale', 'TEMPORARY') "
                            "OR has_schema_privilege('brontide_operator', 'public', 'CREATE')"_s),
             u"f"_s);
}

QTEST_GUILESS_MAIN(TestPgSetup)
#include "tst_pgsetup.moc"
