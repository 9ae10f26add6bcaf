// What command texts may do under each access policy, enforced by the database
// itself, and that the backend's own transaction control works under all of them.
// Runs over every backend: a statement one backend refuses, the other must refuse
// too; rows in one backend's own syntax run on that backend only.
#include "DbFixture.h"
#include "PgDatabase.h"
#include "TestBackends.h"

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(AccessPolicy)

static const QString kStoredHash =
    u"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4"_s;

class TestAccessPolicy : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void statements_data();
    void statements();
    void transactionControlWorksUnderEveryPolicy_data();
    void transactionControlWorksUnderEveryPolicy();
    void policyAppliesAtPrepare();
    void runawayStatementIsStopped_data();
    void runawayStatementIsStopped();
};

void TestAccessPolicy::statements_data()
{
    QTest::addColumn<AccessPolicy>("policy");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("only"); // the backend whose syntax the row is in, or empty

    const auto op = AccessPolicy::Operator;
    const auto before = AccessPolicy::BeforeLogin;
    const auto server = AccessPolicy::Unrestricted;

    // A logged-in client: rows of the application tables and the view.
    QTest::newRow("op select kh") << op << u"select * from kh where khid = :id"_s << true << QString();
    QTest::newRow("op insert kh") << op << u"insert into kh (khid, khname) values (:id, '新客户')"_s << true << QString();
    QTest::newRow("op update kh") << op << u"update kh set khname = upper(khname) where khid = :id"_s << true << QString();
    QTest::newRow("op delete kh") << op << u"delete from kh where khid = :id"_s << true << QString();
    QTest::newRow("op select view") << op << u"select khname, sum(money1) as je from xsdview group by khname"_s << true << QString();
    QTest::newRow("op operator names") << op << u"select username from user1"_s << true << QString();
    QTest::newRow("op recursive with") << op << u"with recursive c(n) as (select 1 union all select n + 1 from c where n < 3) select n from c"_s << true << QString();
    QTest::newRow("op attach") << op << u"attach database 'other.db' as other"_s << false << QString();
    QTest::newRow("op detach") << op << u"detach database main"_s << false << QString();
    QTest::newRow("op pragma") << op << u"pragma journal_mode = delete"_s << false << QString();
    QTest::newRow("op pragma function") << op << u"select * from pragma_table_info('user1')"_s << false << u"sqlite"_s;
    QTest::newRow("op create table") << op << u"create table t (a)"_s << false << QString();
    QTest::newRow("op create temp view") << op << u"create temp view v as select 1"_s << false << QString();
    QTest::newRow("op drop") << op << u"drop table kh"_s << false << QString();
    QTest::newRow("op alter") << op << u"alter table kh add column x"_s << false << QString();
    QTest::newRow("op reindex") << op << u"reindex"_s << false << QString();
    QTest::newRow("op analyze") << op << u"analyze"_s << false << QString();
    QTest::newRow("op vacuum into") << op << u"vacuum into 'copy.db'"_s << false << QString();
    QTest::newRow("op begin") << op << u"begin"_s << false << QString();
    QTest::newRow("op savepoint") << op << u"savepoint s"_s << false << QString();
    QTest::newRow("op load_extension") << op << u"select load_extension('libevil')"_s << false << u"sqlite"_s;
    QTest::newRow("op select password1") << op << u"select password1 from user1"_s << false << QString();
    QTest::newRow("op select star user1") << op << u"select * from user1"_s << false << QString();
    QTest::newRow("op password in where") << op << u"select username from user1 where password1 like '$argon%'"_s << false << QString();
    QTest::newRow("op update password") << op << u"update user1 set password1 = :id"_s << false << QString();
    QTest::newRow("op rename operator") << op << u"update user1 set username = 'x' where username = :id"_s << false << QString();
    QTest::newRow("op insert user1") << op << u"insert into user1 (username) values (:id)"_s << false << QString();
    QTest::newRow("op delete user1") << op << u"delete from user1"_s << false << QString();
    QTest::newRow("op two statements") << op << u"select * from kh; drop table kh"_s << false << QString();

    // Before login: the names for the login list, nothing else.
    QTest::newRow("login operator names") << before << u"select username from user1"_s << true << QString();
    QTest::newRow("login kh") << before << u"select * from kh"_s << false << QString();
    QTest::newRow("login select star user1") << before << u"select * from user1"_s << false << QString();
    QTest::newRow("login password1") << before << u"select password1 from user1"_s << false << QString();
    QTest::newRow("login function") << before << u"select upper(username) from user1"_s << false << QString();
    QTest::newRow("login insert") << before << u"insert into kh (khid) values (:id)"_s << false << QString();
    QTest::newRow("login pragma") << before << u"pragma table_info(user1)"_s << false << QString();

    // The server's own work: the operator window reads and writes user1.
    QTest::newRow("server user1") << server << u"select * from user1"_s << true << QString();
    QTest::newRow("server set password") << server << u"update user1 set password1 = :id where username = '管理员'"_s << true << QString();

    // PostgreSQL's own ways around the rules: settings, roles, files, temporary objects.
    const QString pg = u"postgresql"_s;
    QTest::newRow("op set timeout") << op << u"set statement_timeout = 0"_s << false << pg;
    QTest::newRow("op set_config timeout") << op << u"select set_config('statement_timeout', '0', false)"_s << false << pg;
    QTest::newRow("op set_config role") << op << u"select set_config('role', 'postgres', false)"_s << false << pg;
    QTest::newRow("op reset role") << op << u"reset role"_s << false << pg;
    QTest::newRow("op set role") << op << u"set role postgres"_s << false << pg;
    QTest::newRow("op start transaction") << op << u"start transaction"_s << false << pg;
    QTest::newRow("op commit") << op << u"commit"_s << false << pg;
    QTest::newRow("op read file") << op << u"select pg_read_file('/etc/hostname')"_s << false << pg;
    QTest::newRow("op set local") << op << u"set local statement_timeout = 0"_s << false << pg;
    QTest::newRow("op list folder") << op << u"select pg_ls_dir('/')"_s << false << pg;
    QTest::newRow("op large object export") << op << u"select lo_export(1, '/tmp/brontide-export')"_s << false << pg;
    QTest::newRow("op end other sessions") << op << u"select pg_terminate_backend(pid) from pg_stat_activity"_s << false << pg;
    QTest::newRow("op large object import") << op << u"select lo_import('/etc/hostname')"_s << false << pg;
    QTest::newRow("op copy") << op << u"copy kh to stdout"_s << false << pg;
    QTest::newRow("op copy program") << op << u"copy kh from program 'id'"_s << false << pg;
    QTest::newRow("op select into temp") << op << u"select * into temp t from kh"_s << false << pg;
    QTest::newRow("op create temp table") << op << u"create temp table t (a int)"_s << false << pg;
    QTest::newRow("op do block") << op << u"do $$ begin perform 1; end $$"_s << false << pg;
    QTest::newRow("op prepare") << op << u"prepare p as select 1"_s << false << pg;
    QTest::newRow("op lock") << op << u"lock table kh"_s << false << pg;
    QTest::newRow("op whole user1 row") << op << u"select row_to_json(u) from user1 u"_s << false << pg;
    QTest::newRow("op table user1") << op << u"table user1"_s << false << pg;
    QTest::newRow("op password in cte") << op << u"with p as (select password1 from user1) select 1 from p"_s << false << pg;
    QTest::newRow("op write user1 in cte") << op << u"with c as (update user1 set password1 = 'x' returning 1) select * from c"_s << false << pg;
    QTest::newRow("op roles catalogue") << op << u"select rolpassword from pg_authid"_s << false << pg;
    QTest::newRow("op select kh with cast") << op << u"select khid::text from kh where khid = :id"_s << true << pg;
    QTest::newRow("login catalogue") << before << u"select relname from pg_class"_s << false << pg;
    QTest::newRow("login sleep") << before << u"select pg_sleep(1) from user1"_s << false << pg;
}

void TestAccessPolicy::statements()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(AccessPolicy, policy);
    QFETCH(QString, sql);
    QFETCH(bool, allowed);
    QFETCH(QString, only);
    if (!only.isEmpty() && only != backend)
        QSKIP("written in the other backend's syntax");

    TestLocation temp(backend);
    auto db = temp.open();
    db->execute(u"insert into user1 (username, password1) values ('管理员', :hash)"_s, {{u"hash"_s, kStoredHash}});
    db->execute(u"insert into kh (khid, khname) values ('K1', '华联')"_s);
    db->setAccessPolicy(policy);
    QCOMPARE(db->accessPolicy(), policy);
    try {
        db->execute(sql, {{u"id"_s, u"K9"_s}});
        QVERIFY2(allowed, "a statement the policy forbids ran");
    } catch (const DatabaseError &e) {
        QVERIFY2(!allowed, qPrintable(e.message()));
        QCOMPARE(e.kind(), DatabaseError::Kind::Denied);
        QVERIFY(e.message().startsWith(u"不允许的语句："_s) || e.message().contains(u"一条语句"_s));
        QVERIFY(!e.message().contains(u"argon2"_s));
    }
    // Nothing forbidden left a trace.
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    const QString tables = temp.isPostgres()
        ? u"select count(*) from information_schema.tables where table_schema = 'public' and table_type = 'BASE TABLE'"_s
        : u"select count(*) from sqlite_master where type = 'table'"_s;
    QCOMPARE(count(*db, tables), temp.isPostgres() ? 9 : 8); // with the schema version table
    QCOMPARE(count(*db, u"select count(*) from kh"_s), allowed && sql.startsWith(u"insert"_s) ? 2 : 1);
    QCOMPARE(count(*db, u"select count(*) from user1 where username = '管理员'"_s), 1);
    if (!allowed)
        QCOMPARE(scalar(*db, u"select password1 from user1"_s).toString(), kStoredHash);
}

void TestAccessPolicy::transactionControlWorksUnderEveryPolicy_data()
{
    QTest::addColumn<AccessPolicy>("policy");
    QTest::newRow("operator") << AccessPolicy::Operator;
    QTest::newRow("before login") << AccessPolicy::BeforeLogin;
}

void TestAccessPolicy::transactionControlWorksUnderEveryPolicy()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(AccessPolicy, policy);
    TestLocation temp(backend);
    auto db = temp.open();
    db->setAccessPolicy(policy);
    Transaction transaction(*db);
    db->savepoint(u"change 1"_s);
    if (policy == AccessPolicy::Operator)
        db->execute(u"insert into kh (khid) values ('K1')"_s);
    db->rollbackTo(u"change 1"_s);
    db->release(u"change 1"_s);
    transaction.commit();
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 0);
    // Reopening a file under a policy still works: schema checks are the backend's own.
    auto again = temp.open();
    again->setAccessPolicy(policy);
    again->begin();
    again->commit();
}

void TestAccessPolicy::policyAppliesAtPrepare()
{
    QFETCH_GLOBAL(QString, backend);
    TestLocation temp(backend);
    auto db = temp.open();
    db->setAccessPolicy(AccessPolicy::BeforeLogin);
    auto names = db->prepare(u"select username from user1"_s);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->prepare(u"select * from kh"_s));
    db->setAccessPolicy(AccessPolicy::Operator);
    auto customers = db->prepare(u"select * from kh"_s);
    QVERIFY(!customers->next());
    QVERIFY(!names->next());
}

void TestAccessPolicy::runawayStatementIsStopped_data()
{
    QTest::addColumn<AccessPolicy>("policy");
    QTest::newRow("operator") << AccessPolicy::Operator;
    QTest::newRow("server") << AccessPolicy::Unrestricted;
}

void TestAccessPolicy::runawayStatementIsStopped()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(AccessPolicy, policy);
    if (backend != u"postgresql")
        QSKIP("the time limit is the database server's");
    TestLocation temp(backend);
    temp.open(); // creates the schema
    PgDatabase db(temp.location(), 300);
    db.setAccessPolicy(policy);
    try {
        db.execute(u"select count(*) from generate_series(1, 1000000000)"_s);
        QFAIL("a statement ran past the time limit");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.cause() == DatabaseError::Cause::TimedOut, qPrintable(e.message()));
    }
    // The connection goes on serving after the stop.
    db.setAccessPolicy(AccessPolicy::Operator);
    QCOMPARE(count(db, u"select count(*) from kh"_s), 0);
}

QTEST_GUILESS_MAIN(TestAccessPolicy)
#include "tst_accesspolicy.moc"
