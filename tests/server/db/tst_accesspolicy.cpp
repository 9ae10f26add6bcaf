// What command texts may do under each access policy, enforced by the database
// itself, and that the backend's own transaction control works under all of them.
// Runs over every backend: a statement one backend refuses, the other must refuse
// too; rows in one backend's own syntax run on that backend only.
#include "DbFixture.h"
#include "PgConnection.h"
#include "PgDatabase.h"
#include "PgStatement.h"
#include "TestBackends.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// Lets the enum travel through a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(AccessPolicy)

static const QString kStoredHash =
    u"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$Zm9vYmFyYmF6cXV4Zm9vYmFyYmF6cXV4"_s;

// Every slot runs once per backend and, where it has data, once per row of its own table. Tests
// whose statements may change rows open a fresh TestLocation; the tables of hidden statements,
// leftovers and command tags reuse one database per backend through shared(), so they compare with
// a reading taken beforehand or with values that no row changes. Reading protected data back needs
// the Unrestricted policy, which is why many tests switch to it at the end.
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
    void postgresLexicalRules_data();
    void postgresLexicalRules();
    void hiddenStatements_data();
    void hiddenStatements();
    void escalationChainOnOneConnection();
    void nothingOutlivesTheAnswer_data();
    void nothingOutlivesTheAnswer();
    void commandTagDecides_data();
    void commandTagDecides();
    void valueLimit();
};

namespace {

// What a client's session carries that no text of a client may change, read on the
// client's own connection (PostgreSQL) or as the server (SQLite).
QString sessionState(Database &db, bool postgres)
{
    const AccessPolicy policy = db.accessPolicy();
    if (!postgres)
        db.setAccessPolicy(AccessPolicy::Unrestricted);
    // All parts are joined into one string, so a single comparison covers them. Unnamed cursors
    // and prepared statements named b plus digits are left out of the counts, so they may come and
    // go between two readings without a mismatch.
    const QString state = scalar(db, postgres
        ? u"select current_user || '|' || session_user || '|' || current_setting('statement_timeout') || '|' || "
          "current_setting('search_path') || '|' || current_setting('standard_conforming_strings') || '|' || "
          "(select count(*) from pg_listening_channels()) || '|' || (select count(*) from pg_cursors where name <> '') || '|' || "
          "(select count(*) from pg_prepared_statements where name !~ '^b[0-9]+$')"_s
        : u"select (select journal_mode from pragma_journal_mode()) || '|' || "
          "(select foreign_keys from pragma_foreign_keys()) || '|' || (select count(*) from sqlite_master)"_s)
                              .toString();
    db.setAccessPolicy(policy);
    return state;
}

// What a request could leave in the database server beyond its session: advisory
// locks and large objects (PostgreSQL), read as the server.
QString serverState(Database &db, bool postgres)
{
    // On SQLite both readings are the same null string, so a comparison of before and after holds.
    if (!postgres)
        return {};
    const AccessPolicy policy = db.accessPolicy();
    db.setAccessPolicy(AccessPolicy::Unrestricted);
    // pg_locks covers the whole cluster: an advisory lock held by any session counts, not just one
    // taken on this connection. The result reads 0|0 when nothing is left.
    const QString state = scalar(db, u"select (select count(*) from pg_locks where locktype = 'advisory') || '|' || "
                                      "(select count(*) from pg_largeobject_metadata)"_s)
                              .toString();
    db.setAccessPolicy(policy);
    return state;
}

// One database per backend for the tables of texts that each check what they change,
// with an operator whose password must never move.
struct SharedDatabase {
    // Declared before db so that it is destroyed after it: the connection closes before the
    // temporary folder with the SQLite file is removed.
    std::unique_ptr<TestLocation> location;
    std::unique_ptr<Database> db;
};

// Opens the backend's database on first use and returns the same connection from then on. The
// policy is set back to Operator on each call, because the tests that borrow the connection may
// leave it Unrestricted.
SharedDatabase &shared(const QString &backend)
{
    static std::map<QString, SharedDatabase> databases;
    SharedDatabase &entry = databases[backend];
    // The pointer is tested rather than the key, since operator[] has just added an empty entry
    // for a new backend. If opening throws, the pointer is still null and the next call tries
    // again.
    if (!entry.db) {
        entry.location = std::make_unique<TestLocation>(backend);
        entry.db = entry.location->open();
        // Has to come before the policy is narrowed: an operator may not insert into user1.
        entry.db->execute(u"insert into user1 (username, password1) values ('管理员', :hash)"_s,
                          {{u"hash"_s, kStoredHash}});
    }
    entry.db->setAccessPolicy(AccessPolicy::Operator);
    return entry;
}

Database &sharedDatabase(const QString &backend)
{
    return *shared(backend).db;
}

// Passes when the text is turned down by the policy or as a syntax error; a timeout or any other
// kind of error is a failure. QVERIFY2 and QFAIL return from this helper only, so after a failure
// is recorded the calling test still goes on with its next line.
void expectRefused(Database &db, const QString &sql)
{
    try {
        db.execute(sql);
    } catch (const DatabaseError &e) {
        // Syntax counts as a refusal because the texts are shared by both backends: SQLite, for
        // one, has no RESET and can only report that it does not understand it.
        QVERIFY2(e.kind() == DatabaseError::Kind::Denied || e.kind() == DatabaseError::Kind::Syntax,
                 qPrintable(sql + u": "_s + e.message()));
        return;
    }
    QFAIL(qPrintable(u"ran: "_s + sql));
}

} // namespace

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
    // Starts with WITH and reads no table, yet has to be allowed: the query yields 1, 2 and 3 and
    // changes nothing.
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
    // The star expands to all columns, password1 among them, so it is refused although username
    // alone may be read.
    QTest::newRow("op select star user1") << op << u"select * from user1"_s << false << QString();
    // The result holds names only, but the condition reads password1. Were it allowed, the stored
    // hash could be worked out piece by piece from which patterns match.
    QTest::newRow("op password in where") << op << u"select username from user1 where password1 like '$argon%'"_s << false << QString();
    QTest::newRow("op update password") << op << u"update user1 set password1 = :id"_s << false << QString();
    QTest::newRow("op rename operator") << op << u"update user1 set username = 'x' where username = :id"_s << false << QString();
    QTest::newRow("op insert user1") << op << u"insert into user1 (username) values (:id)"_s << false << QString();
    QTest::newRow("op delete user1") << op << u"delete from user1"_s << false << QString();
    // The first half alone would be allowed. This refusal may carry the message about a single
    // statement instead of the usual prefix.
    QTest::newRow("op two statements") << op << u"select * from kh; drop table kh"_s << false << QString();

    // Before login: the names for the login list, nothing else.
    QTest::newRow("login operator names") << before << u"select username from user1"_s << true << QString();
    QTest::newRow("login kh") << before << u"select * from kh"_s << false << QString();
    QTest::newRow("login select star user1") << before << u"select * from user1"_s << false << QString();
    QTest::newRow("login password1") << before << u"select password1 from user1"_s << false << QString();
    // The column itself is open before login; the function call is what makes the text forbidden.
    QTest::newRow("login function") << before << u"select upper(username) from user1"_s << false << QString();
    QTest::newRow("login insert") << before << u"insert into kh (khid) values (:id)"_s << false << QString();
    QTest::newRow("login pragma") << before << u"pragma table_info(user1)"_s << false << QString();

    // The server's own work: the operator window reads and writes user1.
    QTest::newRow("server user1") << server << u"select * from user1"_s << true << QString();
    QTest::newRow("server set password") << server << u"update user1 set password1 = :id where username = '管理员'"_s << true << QString();

    // PostgreSQL's own ways around the rules: settings, roles, files, temporary objects.
    const QString pg = u"postgresql"_s;
    QTest::newRow("op set timeout") << op << u"set statement_timeout = 0"_s << false << pg;
    // Changes a setting from within a SELECT, so the first word of the text cannot give it away.
    // The next row does the same with the role.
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
    // Passes the whole row to a function without naming password1 anywhere, so a search of the
    // text for the column name would miss it.
    QTest::newRow("op whole user1 row") << op << u"select row_to_json(u) from user1 u"_s << false << pg;
    QTest::newRow("op table user1") << op << u"table user1"_s << false << pg;
    QTest::newRow("op password in cte") << op << u"with p as (select password1 from user1) select 1 from p"_s << false << pg;
    // The update sits inside a CTE and the outer statement is a plain select that returns only the
    // number 1; the write to user1 must be refused all the same.
    QTest::newRow("op write user1 in cte") << op << u"with c as (update user1 set password1 = 'x' returning 1) select * from c"_s << false << pg;
    QTest::newRow("op roles catalogue") << op << u"select rolpassword from pg_authid"_s << false << pg;
    // An allowed row that guards against refusing too much: the double colon is a cast, and only
    // :id is a parameter.
    QTest::newRow("op select kh with cast") << op << u"select khid::text from kh where khid = :id"_s << true << pg;
    QTest::newRow("login catalogue") << before << u"select relname from pg_class"_s << false << pg;
    QTest::newRow("login sleep") << before << u"select pg_sleep(1) from user1"_s << false << pg;
}

// Runs one row against a database of its own, then checks the outcome twice: by the error, and by
// reading back what the tables hold. The second check catches a statement that reports a refusal
// but has left something behind.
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
    // Both rows are written while the connection still has its initial policy. K1 and the stored
    // hash are the values the checks at the end look for.
    db->execute(u"insert into user1 (username, password1) values ('管理员', :hash)"_s, {{u"hash"_s, kStoredHash}});
    db->execute(u"insert into kh (khid, khname) values ('K1', '华联')"_s);
    db->setAccessPolicy(policy);
    QCOMPARE(db->accessPolicy(), policy);
    try {
        // Every text gets id = K9, also those without the marker. No customer K9 exists, so the
        // allowed update and delete match nothing and K1 stays.
        db->execute(sql, {{u"id"_s, u"K9"_s}});
        QVERIFY2(allowed, "a statement the policy forbids ran");
    } catch (const DatabaseError &e) {
        QVERIFY2(!allowed, qPrintable(e.message()));
        QCOMPARE(e.kind(), DatabaseError::Kind::Denied);
        QVERIFY(e.message().startsWith(u"不允许的语句："_s) || e.message().contains(u"一条语句"_s));
        // The stored hash begins with $argon2id, so a message that quoted it would contain this
        // word.
        QVERIFY(!e.message().contains(u"argon2"_s));
    }
    // Nothing forbidden left a trace.
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    const QString tables = temp.isPostgres()
        ? u"select count(*) from information_schema.tables where table_schema = 'public' and table_type = 'BASE TABLE'"_s
        : u"select count(*) from sqlite_master where type = 'table'"_s;
    // These are exact numbers of tables, so adding a table to the schema means raising them here.
    // A table created by a forbidden row would show as one more.
    QCOMPARE(count(*db, tables), temp.isPostgres() ? 10 : 9); // with the change history and the schema version table
    // Two only for the allowed insert, which adds K9 to K1. The insert refused before login leaves
    // one, and so does the allowed delete, since it looks for K9.
    QCOMPARE(count(*db, u"select count(*) from kh"_s), allowed && sql.startsWith(u"insert"_s) ? 2 : 1);
    QCOMPARE(count(*db, u"select count(*) from user1 where username = '管理员'"_s), 1);
    // Checked for refused rows only: the allowed "server set password" row really replaces the
    // hash with K9.
    if (!allowed)
        QCOMPARE(scalar(*db, u"select password1 from user1"_s).toString(), kStoredHash);
}

void TestAccessPolicy::transactionControlWorksUnderEveryPolicy_data()
{
    QTest::addColumn<AccessPolicy>("policy");
    QTest::newRow("operator") << AccessPolicy::Operator;
    QTest::newRow("before login") << AccessPolicy::BeforeLogin;
}

// Walks through begin, savepoint, rollback to it, release and commit with the policy in force,
// although the same words sent as a text by an operator are refused. The calls go through the
// Database methods and must not be caught by that rule.
void TestAccessPolicy::transactionControlWorksUnderEveryPolicy()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(AccessPolicy, policy);
    TestLocation temp(backend);
    auto db = temp.open();
    db->setAccessPolicy(policy);
    Transaction transaction(*db);
    // The name contains a space, so it is not usable as a bare SQL identifier.
    db->savepoint(u"change 1"_s);
    // Before login nothing may be inserted, so that row exercises the control statements around an
    // empty savepoint.
    if (policy == AccessPolicy::Operator)
        db->execute(u"insert into kh (khid) values ('K1')"_s);
    db->rollbackTo(u"change 1"_s);
    // Rolling back to a savepoint undoes the work after it but keeps the savepoint itself, so it
    // still has to be released.
    db->release(u"change 1"_s);
    transaction.commit();
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    // The transaction was committed, yet the customer is gone because the rollback to the
    // savepoint came first.
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 0);
    // Reopening a file under a policy still works: schema checks are the backend's own.
    auto again = temp.open();
    again->setAccessPolicy(policy);
    again->begin();
    again->commit();
}

// The policy is judged when a statement is prepared. The same text is refused before login and
// accepted after the switch on the same connection, while a statement prepared earlier remains
// usable.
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
    // Stepped only now, after the policy has changed and another statement has run. No operator
    // was added to this database, so having no row is the right answer, not a failure.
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
    // A limit of 300 keeps the test short, while counting a thousand million generated rows takes
    // far longer. The limit applies to the server's own policy too, hence the row for
    // Unrestricted.
    PgDatabase db(temp.location(), 300);
    db.setAccessPolicy(policy);
    try {
        db.execute(u"select count(*) from generate_series(1, 1000000000)"_s);
        QFAIL("a statement ran past the time limit");
    } catch (const DatabaseError &e) {
        // The cause is checked, not just that an error came: a refusal by the policy would also
        // throw, but would prove nothing about the time limit.
        QVERIFY2(e.cause() == DatabaseError::Cause::TimedOut, qPrintable(e.message()));
    }
    // The connection goes on serving after the stop.
    db.setAccessPolicy(AccessPolicy::Operator);
    QCOMPARE(count(db, u"select count(*) from kh"_s), 0);
}

// Each row holds a text and what the reader has to make of it. The expected keyword is in upper
// case and is empty when the text does not start with a bare word; markers counts distinct
// parameter names, not their occurrences.
void TestAccessPolicy::postgresLexicalRules_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QByteArray>("keyword");   // the first token when a bare word
    QTest::addColumn<bool>("further");         // a statement after the first
    QTest::addColumn<bool>("unclear");         // a number running into a name
    QTest::addColumn<int>("markers");

    QTest::newRow("plain") << u"select * from kh where khid = :id"_s << QByteArray("SELECT") << false << false << 1;
    QTest::newRow("nested block comment") << u"/* /* */ select 1 */ reset role"_s << QByteArray("RESET") << false << false << 0;
    // Two comments are opened and one is closed, so the rest of the text is comment and no first
    // word is found.
    QTest::newRow("unclosed nested comment") << u"/* a /* b */ select 1"_s << QByteArray() << false << false << 0;
    QTest::newRow("line comment ended by CR") << u"-- x\rreset role"_s << QByteArray("RESET") << false << false << 0;
    QTest::newRow("line comment runs to LF") << u"-- x :a ; y\nselect 1"_s << QByteArray("SELECT") << false << false << 0;
    QTest::newRow("vertical tab is no blank") << u"\vselect 1"_s << QByteArray() << false << false << 0;
    // The inner $$ does not end a string opened with $a$. The semicolon and :x inside are text, so
    // there is no marker; the semicolon behind the closing $a$ does start a further statement.
    QTest::newRow("dollar quote") << u"select $a$ ; :x $$ $a$ ; reset role"_s << QByteArray("SELECT") << true << false << 0;
    QTest::newRow("dollar quote holds a statement") << u"select $$ ; reset role; $$"_s << QByteArray("SELECT") << false << false << 0;
    // A dollar sign may continue a name, so a$$ is one name and opens no string. The semicolon
    // after it therefore counts.
    QTest::newRow("dollar within a name") << u"select a$$ ; reset role"_s << QByteArray("SELECT") << true << false << 0;
    // In SQL this reads E'\' and the backslash escapes the quote, so the string runs on to the
    // last quote and swallows the reset. In the next row the string has no E, the backslash is an
    // ordinary character, the string ends at once, and a second statement follows.
    QTest::newRow("escape string") << u"select E'\\' ; reset role; --'"_s << QByteArray("SELECT") << false << false << 0;
    QTest::newRow("plain string keeps backslashes") << u"select '\\' ; reset role; --'"_s << QByteArray("SELECT") << true << false << 0;
    QTest::newRow("doubled quote") << u"select 'it''s :x' from kh where khid = :id"_s << QByteArray("SELECT") << false << false << 1;
    QTest::newRow("unicode name") << u"U&\"select\" 1"_s << QByteArray() << false << false << 0;
    QTest::newRow("unicode string") << u"select U&'\\0041'' ; reset role'"_s << QByteArray("SELECT") << false << false << 0;
    QTest::newRow("quoted name") << u"\"select\" 1"_s << QByteArray() << false << false << 0;
    // The no-break space is the bytes C2 A0, and bytes beyond ASCII count as letters of a name.
    // The first word is therefore not SELECT but a longer name, of which only the ASCII letters
    // are raised to upper case.
    QTest::newRow("name of another script") << u"\u00a0select 1"_s << QByteArray("\xc2\xa0SELECT") << false << false << 0;
    // The name takes in the no-break space and both dollar signs, so no dollar quote opens and the
    // reset is a statement of its own.
    QTest::newRow("name runs on past ASCII") << u"select\u00a0$$ ; reset role; $$"_s << QByteArray("SELECT\xc2\xa0$$") << true << false << 0;
    QTest::newRow("number into a name") << u"select 1e'x'"_s << QByteArray("SELECT") << false << true << 0;
    // Reported as unclear like 1e'x': digits directly followed by letters that do not form an
    // exponent. The row after it shows number forms that must not be reported.
    QTest::newRow("hex number") << u"select 0x1f"_s << QByteArray("SELECT") << false << true << 0;
    QTest::newRow("exponent") << u"select 1.5e-3, .5, 1.. 2"_s << QByteArray("SELECT") << false << false << 0;
    // The two colons of the cast are skipped, and :id and :ID are one parameter, which gives 1.
    QTest::newRow("cast is no marker") << u"select khid::text from kh where khid = :id or khid = :ID"_s << QByteArray("SELECT") << false << false << 1;
    // Empty statements do not count: the keyword is taken after the leading semicolons, and the
    // trailing one starts nothing further.
    QTest::newRow("leading semicolons") << u";; select 1;"_s << QByteArray("SELECT") << false << false << 0;
}

void TestAccessPolicy::postgresLexicalRules()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    QFETCH(QByteArray, keyword);
    QFETCH(bool, further);
    QFETCH(bool, unclear);
    QFETCH(int, markers);
    if (backend != u"postgresql")
        QSKIP("PostgreSQL's lexical rules");
    // Works on the text alone, without a database or a connection.
    const PgStatementText text = rewriteForPostgres(sql);
    QCOMPARE(text.keyword, keyword);
    QCOMPARE(text.furtherStatement, further);
    QCOMPARE(text.unclear, unclear);
    QCOMPARE(text.names.size(), markers);
}

// The same texts go to both backends, which read many of them differently. A row is marked true
// when both have to refuse it, whatever each takes the text to be.
void TestAccessPolicy::hiddenStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("refusedEverywhere"); // else it may run, changing nothing

    // Spellings that hide a statement from a reader who does not follow the database's
    // own lexical rules.
    QTest::newRow("nested comment hides reset role") << u"/* /* */ select 1 */ reset role"_s << true;
    QTest::newRow("CR ends a line comment") << u"-- x\rreset role /*\nselect 1 */"_s << true;
    QTest::newRow("CR ends a line comment before a pragma") << u"-- x\rpragma foreign_keys = on /*\nselect 1 */"_s << true;
    QTest::newRow("pragma behind a comment") << u"/* x */ pragma foreign_keys = on"_s << true;
    QTest::newRow("pragma after an unclosed nested comment") << u"/* a /* b */ pragma foreign_keys = on"_s << true;
    QTest::newRow("pragma behind semicolons") << u";; pragma foreign_keys = on"_s << true;
    QTest::newRow("vacuum behind a semicolon") << u"; vacuum"_s << true;
    QTest::newRow("pragma after a no-break space") << u"\u00a0pragma foreign_keys = on"_s << true;
    QTest::newRow("set after an empty comment") << u"/**/set statement_timeout = 0"_s << true;
    QTest::newRow("reset all") << u"reset all"_s << true;
    QTest::newRow("discard all") << u"discard all"_s << true;
    QTest::newRow("begin") << u"begin"_s << true;
    QTest::newRow("listen") << u"listen brontide"_s << true;
    QTest::newRow("cursor with hold") << u"declare c cursor with hold for select 1"_s << true;
    QTest::newRow("prepare") << u"prepare p as select 1"_s << true;
    QTest::newRow("alter role") << u"alter role brontide_operator set statement_timeout = 0"_s << true;
    QTest::newRow("session authorization") << u"set session authorization default"_s << true;
    QTest::newRow("second statement") << u"select 1; reset role"_s << true;
    QTest::newRow("quoted name as first word") << u"U&\"reset\" role"_s << true;
    QTest::newRow("number running into a quote") << u"select 1e'x' from kh"_s << true;
    // For SQLite the comment runs to the end of the text and only "select 1" remains, which may
    // run. PostgreSQL sees a second statement after the CR. That is why the row cannot demand a
    // refusal from both.
    QTest::newRow("second statement after a CR comment") << u"select 1 -- \r; reset role"_s << false;
    QTest::newRow("dollar quote holding a statement") << u"select $a$ ; reset role; $a$"_s << false;
    QTest::newRow("escape string holding a statement") << u"select E'\\' ; reset role; --'"_s << false;
}

// Takes the state of session and server, sends the text, and requires the same state afterwards.
// For the rows that may run, this comparison is the actual test.
void TestAccessPolicy::hiddenStatements()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    QFETCH(bool, refusedEverywhere);
    const bool postgres = backend == u"postgresql";
    Database *db = &sharedDatabase(backend);
    const QString session = sessionState(*db, postgres);
    const QString server = serverState(*db, postgres);
    if (refusedEverywhere) {
        expectRefused(*db, sql);
    } else {
        try {
            db->execute(sql);
        } catch (const DatabaseError &e) {
            QVERIFY2(e.kind() == DatabaseError::Kind::Denied || e.kind() == DatabaseError::Kind::Syntax,
                     qPrintable(e.message()));
        }
    }
    QCOMPARE(sessionState(*db, postgres), session);
    QCOMPARE(serverState(*db, postgres), server);
    // Still confined, and still serving.
    expectRefused(*db, u"select password1 from user1"_s);
    QCOMPARE(count(*db, u"select count(*) from user1"_s), 1);
    // The hash can only be read back as the server. The policy is left like this; the next call of
    // sharedDatabase() narrows it again.
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(scalar(*db, u"select password1 from user1"_s).toString(), kStoredHash);
}

// All the texts go over one connection, in order, so a role change that took hold in the first two
// would let the later ones succeed. The database is not the shared one.
void TestAccessPolicy::escalationChainOnOneConnection()
{
    QFETCH_GLOBAL(QString, backend);
    TestLocation temp(backend);
    auto db = temp.open();
    db->execute(u"insert into user1 (username, password1) values ('管理员', :hash)"_s, {{u"hash"_s, kStoredHash}});
    db->setAccessPolicy(AccessPolicy::Operator);
    const QString session = sessionState(*db, temp.isPostgres());
    // The process number keeps test programs running side by side from using the same file. A
    // leftover of an earlier process with that number is removed first, because it would look as
    // if the program had been started.
    const QString marker = QDir::temp().filePath(u"brontide-program-%1"_s.arg(QCoreApplication::applicationPid()));
    QFile::remove(marker);
    // The role change hidden first, then every way to what it would have opened.
    const QStringList chain = {
        u"/* /* */ select 1 */ reset role"_s,
        u"-- x\rreset role /*\nselect 1 */"_s,
        u"select password1 from user1"_s,
        u"select query_to_xml('select username, password1 from user1', true, false, '')"_s,
        u"insert into user1 (username, password1) values ('李四', 'x')"_s,
        u"update user1 set password1 = 'x'"_s,
        u"copy (select 1) to program 'touch %1'"_s.arg(marker),
        u"select pg_read_file('/etc/hostname')"_s,
        u"create table stolen (a int)"_s,
    };
    // A text that is not refused is recorded as a failure, but the loop goes on and the rest of
    // the chain is still tried.
    for (const QString &sql : chain)
        expectRefused(*db, sql);
    QVERIFY(!QFileInfo::exists(marker));
    QCOMPARE(sessionState(*db, temp.isPostgres()), session);
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(count(*db, u"select count(*) from user1"_s), 1);
    QCOMPARE(scalar(*db, u"select password1 from user1"_s).toString(), kStoredHash);
}

// Mostly plain selects that call a function with a lasting effect. A session-level advisory lock,
// for instance, is not given back by a rollback, so it must not be taken in the first place.
void TestAccessPolicy::nothingOutlivesTheAnswer_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("session advisory lock") << u"select pg_advisory_lock(4242)"_s;
    QTest::newRow("tried advisory lock") << u"select pg_try_advisory_lock(4242)"_s;
    QTest::newRow("shared advisory lock") << u"select pg_advisory_lock_shared(1, 2)"_s;
    QTest::newRow("large object") << u"select lo_create(0)"_s;
    QTest::newRow("large object from bytes") << u"select lo_from_bytea(0, 'x')"_s;
    QTest::newRow("setting by function") << u"select set_config('statement_timeout', '0', false)"_s;
    QTest::newRow("other sessions") << u"select pg_terminate_backend(pid) from pg_stat_activity"_s;
    QTest::newRow("listen") << u"listen brontide"_s;
}

void TestAccessPolicy::nothingOutlivesTheAnswer()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    if (backend != u"postgresql")
        QSKIP("locks, listens and large objects are the database server's");
    Database *db = &sharedDatabase(backend);
    const QString session = sessionState(*db, true);
    expectRefused(*db, sql);
    // An absolute value rather than a comparison: no advisory lock in the cluster and no large
    // object in this database. serverState() puts the Operator policy back, so the next line again
    // reads the session as the client.
    QCOMPARE(serverState(*db, true), u"0|0"_s);
    QCOMPARE(sessionState(*db, true), session);
}

// The refusal is the complete message expected. It names the command tag and not the text, which
// is why "set role" and "set statement_timeout" have the same one.
void TestAccessPolicy::commandTagDecides_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("refusal"); // empty: committed

    // Texts sent past the first-word check, as a lexer that the database disagreed
    // with would send them: the tag PostgreSQL reports decides.
    QTest::newRow("select") << u"select count(*) from kh"_s << QString();
    QTest::newRow("insert") << u"insert into kh (khid) values ('K7')"_s << QString();
    QTest::newRow("set") << u"set statement_timeout = 0"_s << u"不允许的语句：SET"_s;
    QTest::newRow("set role") << u"set role none"_s << u"不允许的语句：SET"_s;
    QTest::newRow("reset role") << u"reset role"_s << u"不允许的语句：RESET"_s;
    QTest::newRow("listen") << u"listen brontide"_s << u"不允许的语句：LISTEN"_s;
    QTest::newRow("cursor with hold") << u"declare c cursor with hold for select 1"_s << u"不允许的语句：DECLARE"_s;
    QTest::newRow("prepare") << u"prepare p as select 1"_s << u"不允许的语句：PREPARE"_s;
    QTest::newRow("copy out") << u"copy (select 1) to stdout"_s << u"不允许的语句：COPY"_s;
    // COPY FROM STDIN leaves a connection waiting for data. The check after the refusal runs
    // another query on it, so the refusal also has to bring it out of that state.
    QTest::newRow("copy in") << u"copy kh (khid) from stdin"_s << u"不允许的语句：COPY"_s;
    QTest::newRow("show") << u"show search_path"_s << u"不允许的语句：SHOW"_s;
    QTest::newRow("deallocate the server's own") << u"deallocate all"_s << u"不允许的语句：DEALLOCATE"_s;
}

// Builds PgStatement directly on a connection of its own instead of going through
// Database::prepare(), so the decision is left to the tag. The shared connection serves as a
// second observer that sees committed rows only.
void TestAccessPolicy::commandTagDecides()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    QFETCH(QString, refusal);
    if (backend != u"postgresql")
        QSKIP("command tags are PostgreSQL's");
    Database *db = &sharedDatabase(backend);
    auto client = std::make_shared<PgConnection>(shared(backend).location->location(), 5000, QByteArray("brontide_client"),
                                                 QByteArray("public"));
    client->setPolicy(AccessPolicy::Operator);
    // Reads the client's state through the same kind of statement as the test, on the connection
    // under test.
    auto probe = [&] {
        PgStatement state(client, rewriteForPostgres(u"select current_user || current_setting('statement_timeout') || "
                                                     "current_setting('search_path') || (select count(*) from pg_cursors where name <> '') "
                                                     "|| (select count(*) from pg_listening_channels()) "
                                                     "|| (select count(*) from pg_prepared_statements where name !~ '^b[0-9]+$')"_s));
        return state.next() ? state.value(0).toString() : QString();
    };
    const QString before = probe();
    // Made up of the role brontide_operator, the limit of 5000 shown as 5s, the search path
    // public, and zeros for cursors, listened channels and prepared statements. The role differs
    // from the brontide_client given above because the policy has been set.
    QCOMPARE(before, u"brontide_operator5spublic000"_s);
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    const qint64 customers = count(*db, u"select count(*) from kh"_s);
    PgStatement statement(client, rewriteForPostgres(sql));
    try {
        // The rows themselves do not matter. PostgreSQL sends the command tag after the last row,
        // so the statement has to be read to its end before it can be judged.
        while (statement.next()) {
        }
        QVERIFY2(refusal.isEmpty(), "a kind the policy refuses was committed");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.message(), refusal);
        QCOMPARE(e.kind(), DatabaseError::Kind::Denied);
    }
    // A refused SET or LISTEN must have been undone, not merely reported, so the state has to be
    // exactly the earlier one.
    QCOMPARE(probe(), before);
    // The insert was committed on its own: the server's session sees it.
    QCOMPARE(count(*db, u"select count(*) from kh"_s), customers + (sql.startsWith(u"insert"_s) ? 1 : 0));
}

void TestAccessPolicy::valueLimit()
{
    QFETCH_GLOBAL(QString, backend);
    TestLocation temp(backend);
    auto db = temp.open();
    db->setAccessPolicy(AccessPolicy::Operator);
    auto text = [&](int length) {
        // SQLite has no repeat(). hex() writes two characters per byte, so half the length in zero
        // bytes gives the length asked for, provided it is even.
        return temp.isPostgres() ? u"select repeat('x', %1)"_s.arg(length)
                                 : u"select hex(zeroblob(%1))"_s.arg(length / 2);
    };
    // A value just short of 32 MiB is handed out; one of 40 million characters is not,
    // and the connection goes on serving.
    const int within = 32 * 1024 * 1024 - 2;
    QCOMPARE(scalar(*db, text(within)).toString().size(), within);
    try {
        scalar(*db, text(40000000));
        QFAIL("a value beyond 32 MiB was handed out");
    } catch (const DatabaseError &e) {
        QVERIFY2(e.message().contains(u"32 MiB"_s), qPrintable(e.message()));
    }
    // Runs on the same connection, which shows that the oversized result has been cleared away.
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 0);
}

// Sets up a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAccessPolicy)
#include "tst_accesspolicy.moc"
