// Audited invoices are locked and every change is written into the chained history,
// by the database itself, on SQLite and PostgreSQL alike: each route runs as a
// client's command text and as the server's own statement; the history's entries,
// its view and its chain are read back as an operator and an auditor would.
#include "AuditRules.h"
#include "DbFixture.h"
#include "HistoryChain.h"
#include "TestBackends.h"

using namespace Qt::StringLiterals;

// Checks, through SQL run against a real database, that audited invoices refuse changes and that
// accepted changes leave chained history entries. init() builds a fresh database for each data
// row, seeds it and audits invoice A1, so the tests share no data. The test methods then run
// statements through m_db and switch change rules and access policy on that one connection. They
// read the results back as text through rows() and count(). Most end with history::verify(), which
// must find the chain intact, while the tampering test breaks the chain on purpose and expects to
// be told where.
class TestAuditRules : public QObject {
    Q_OBJECT

private slots:
    // These are global rows: Qt Test repeats each test method for each backend row, multiplied by
    // the method's own data rows.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void routes_data();
    void routes();
    void auditAndDeleteSettings();
    void entriesHoldBeforeAndAfter();
    void savepointTakesEntriesBack();
    void rowsOfOneSaveShareAnEntry();
    void everyRowOfEveryStatementShape_data();
    void everyRowOfEveryStatementShape();
    void clientsReadOnlyTheView();
    void rulesAndHistoryOutliveCopying();
    void chainFindsTampering_data();
    void chainFindsTampering();

private:
    qint64 count(const QString &sql);
    QStringList rows(const QString &sql);
    // The refusal a statement meets, empty when it goes through.
    QString refusalOf(const QString &sql);
    void audit(const QString &xsdid, bool on);

    // Declared before m_db, so that default destruction, which runs in reverse order, also closes
    // the database before its location goes.
    std::unique_ptr<TestLocation> m_location;
    std::unique_ptr<Database> m_db;
};

namespace {

// Invoice A1 is audited, N1 is not; each has one line of goods G1.
const char *const kSeed[] = {
    "insert into chfl (chflid, chflname) values ('01', '食品'), ('01-001', '饮料')",
    "insert into ch (chid, chname, chflid) values ('G1', '可乐', '01-001'), ('G2', '雪碧', '01-001')",
    "insert into kh (khid, khname) values ('K1', '甲'), ('K2', '乙')",
    "insert into xsdtb (xsdid, khid, khname, username) values ('A1', 'K1', '甲', '张三'), ('N1', 'K1', '甲', '张三')",
    "insert into xsdzb (xsdid, chid, quantity1, price1, money1) values ('A1', 'G1', 2, 3, 6), ('N1', 'G1', 2, 3, 6)",
};

// The invoices and lines as stored, in one text.
const char *const kInvoices = "select xsdid || ':' || coalesce(khid, '-') || ':' || coalesce(shrname, '-') from xsdtb "
                              "union all select xsdid || '/' || coalesce(chid, '-') || ':' || cast(quantity1 as varchar(20)) "
                              "from xsdzb order by 1";

} // namespace

// Reads the first column of the first row. A query without a row gives -1, which no row count can
// be, so it is not mistaken for zero.
qint64 TestAuditRules::count(const QString &sql)
{
    auto statement = m_db->prepare(sql);
    return statement->next() ? statement->int64(0) : -1;
}

// Turns each row into one string with its cells joined by '|', so that whole results compare as
// string lists. A null becomes ∅ and stays distinct from an empty text: the cells K2, null and 123
// read as K2|∅|123.
QStringList TestAuditRules::rows(const QString &sql)
{
    auto statement = m_db->prepare(sql);
    QStringList values;
    while (statement->next()) {
        QStringList cells;
        for (int c = 0; c < statement->columnCount(); ++c)
            cells << (statement->isNull(c) ? u"∅"_s : statement->value(c).toString());
        values << cells.join(u'|');
    }
    return values;
}

// Only a DatabaseError becomes text; other exceptions pass on to the test. A statement that is not
// refused has taken effect by the time this returns.
QString TestAuditRules::refusalOf(const QString &sql)
{
    try {
        m_db->execute(sql);
    } catch (const DatabaseError &e) {
        return e.message();
    }
    return {};
}

// Audits or un-audits an invoice as the server does. Both audit fields change in one statement,
// with the Auditing rule on just for that statement. The rule must be off again afterwards,
// because the routes that write ischeck or shrname directly expect a refusal.
void TestAuditRules::audit(const QString &xsdid, bool on)
{
    m_db->setChangeRule(ChangeRule::Auditing, true);
    m_db->execute(on ? u"update xsdtb set ischeck = true, shrname = '李四' where xsdid = :x"_s
                     : u"update xsdtb set ischeck = false, shrname = null where xsdid = :x"_s,
                  {{u"x"_s, xsdid}});
    m_db->setChangeRule(ChangeRule::Auditing, false);
}

void TestAuditRules::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_location = std::make_unique<TestLocation>(backend);
    m_db = m_location->open();
    // The author is set before the seed runs, so the seed's own history entries carry this name
    // and address too.
    m_db->setChangeAuthor(u"张三"_s, u"10.0.0.7"_s);
    // The seed runs in its listed order: categories, goods, customers, invoice headers, then
    // lines, so what a row refers to is there before it.
    for (const char *sql : kSeed)
        m_db->execute(QString::fromUtf8(sql));
    // Auditing comes last because an audited invoice takes no new lines; done earlier, it would
    // block A1's own line in the seed.
    audit(u"A1"_s, true);
}

void TestAuditRules::cleanup()
{
    // The connection is closed before the location it was opened from is given up.
    m_db.reset();
    m_location.reset();
}

// Builds the routes as a product: five statements, each on the audited and the unaudited invoice,
// each as command text and as the server's own statement, which makes 20 rows. Five routes on the
// audit fields, again in both ways, add 10 more.
void TestAuditRules::routes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("asCommandText");
    QTest::addColumn<QString>("refusal"); // empty: goes through and leaves one entry per row

    using namespace auditrules;
    const struct {
        const char *name;
        const char *sql; // {X} is the invoice
    } routes[] = {
        {"header changed", "update xsdtb set khid = 'K2', khname = '乙' where xsdid = '{X}'"},
        {"line inserted", "insert into xsdzb (xsdid, chid, quantity1) values ('{X}', 'G2', 1)"},
        {"line changed", "update xsdzb set quantity1 = 9 where xsdid = '{X}'"},
        {"line deleted", "delete from xsdzb where xsdid = '{X}'"},
        {"line moved into the invoice", "update xsdzb set xsdid = '{X}' where xsdid = '{O}'"},
    };
    for (const auto &route : routes) {
        for (bool audited : {true, false}) {
            QString sql = QString::fromUtf8(route.sql);
            // {O} is the other invoice. With audited true, the move reads "set xsdid = 'A1' where
            // xsdid = 'N1'" and brings a line into A1; with false the two names change places and
            // the line leaves A1.
            sql.replace(u"{X}"_s, audited ? u"A1"_s : u"N1"_s).replace(u"{O}"_s, audited ? u"N1"_s : u"A1"_s);
            // Moving a line out of the audited invoice is a change of that invoice too.
            const bool refused = audited || QByteArrayView(route.name).startsWith("line moved");
            for (bool commandText : {true, false})
                QTest::addRow("%s, %s%s", route.name, audited ? "audited" : "not audited",
                              commandText ? ", command text" : "")
                    << sql << commandText << (refused ? QString::fromUtf8(kAuditedLocked) : QString());
        }
    }
    // These routes write the audit fields themselves while the Auditing rule is off, so being
    // unaudited does not help N1 here.
    for (bool commandText : {true, false}) {
        const char *suffix = commandText ? ", command text" : "";
        QTest::addRow("ischeck set%s", suffix)
            << u"update xsdtb set ischeck = true where xsdid = 'N1'"_s << commandText << QString::fromUtf8(kAuditFieldsOnly);
        QTest::addRow("auditor set%s", suffix)
            << u"update xsdtb set shrname = '王五' where xsdid = 'N1'"_s << commandText << QString::fromUtf8(kAuditFieldsOnly);
        // A1 is already audited, so the refusal expected is the one for locked invoices, not the
        // one for audit fields.
        QTest::addRow("audit cleared%s", suffix)
            << u"update xsdtb set ischeck = false, shrname = null where xsdid = 'A1'"_s << commandText
            << QString::fromUtf8(kAuditedLocked);
        QTest::addRow("invoice stored audited%s", suffix)
            << u"insert into xsdtb (xsdid, ischeck, shrname) values ('N2', true, '王五')"_s << commandText
            << QString::fromUtf8(kAuditFieldsOnly);
        // Naming ischeck in an insert is accepted as long as the value is false; the route above
        // is refused for storing true together with an auditor.
        QTest::addRow("invoice stored%s", suffix)
            << u"insert into xsdtb (xsdid, ischeck) values ('N2', false)"_s << commandText << QString();
    }
}

void TestAuditRules::routes()
{
    QFETCH(QString, sql);
    QFETCH(bool, asCommandText);
    QFETCH(QString, refusal);

    // The state before the statement, so that a refusal can be shown to have changed neither the
    // invoices nor the history.
    const QStringList before = rows(QString::fromUtf8(kInvoices));
    const qint64 entries = count(u"select count(*) from brontide_history"_s);
    // The Operator policy is what makes the same SQL count as a client's command text.
    if (asCommandText)
        m_db->setAccessPolicy(AccessPolicy::Operator);
    QString raised;
    qint64 changed = 0;
    try {
        changed = m_db->execute(sql);
    } catch (const DatabaseError &e) {
        raised = e.message();
    }
    // The policy is lifted before the checks, since an operator may not read brontide_history
    // directly.
    m_db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(raised, refusal);
    if (refusal.isEmpty()) {
        // Without this, an accepted statement that matched no row would pass, because the next
        // check would expect zero new entries.
        QVERIFY(changed > 0);
        // Each accepted route touches a single row, so one row means one entry on both backends. A
        // route changing several rows would not fit this sum on SQLite, where rows can share an
        // entry.
        QCOMPARE(count(u"select count(*) from brontide_history"_s), entries + changed);
        const QStringList last = rows(u"select username, address from brontide_history order by seq desc"_s);
        QCOMPARE(last.first(), u"张三|10.0.0.7"_s);
    } else {
        QCOMPARE(rows(QString::fromUtf8(kInvoices)), before);
        QCOMPARE(count(u"select count(*) from brontide_history"_s), entries);
    }
    // The chain must hold after a refusal as well as after a recorded change.
    QVERIFY(history::verify(*m_db).intact);
}

// Deleting an audited invoice, header first and then its lines, is allowed unless the
// setting says otherwise; the history keeps the whole invoice. Un-auditing unlocks.
void TestAuditRules::auditAndDeleteSettings()
{
    // With the setting off, the header's delete meets its own message, different from the one for
    // changes.
    m_db->setChangeRule(ChangeRule::DeleteAudited, false);
    QCOMPARE(refusalOf(u"delete from xsdtb where xsdid = 'A1'"_s), QString::fromUtf8(auditrules::kAuditedNoDelete));
    QCOMPARE(count(u"select count(*) from xsdtb where xsdid = 'A1'"_s), 1);

    m_db->setChangeRule(ChangeRule::DeleteAudited, true);
    m_db->setAccessPolicy(AccessPolicy::Operator);
    m_db->execute(u"delete from xsdtb where xsdid = 'A1'"_s);
    // The lines go second: while the header stands and is audited, this same delete is refused, as
    // the "line deleted" route shows.
    m_db->execute(u"delete from xsdzb where xsdid = 'A1'"_s);
    m_db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(count(u"select count(*) from xsdzb where xsdid = 'A1'"_s), 0);

    // N1 audited and un-audited: both entries name the action; then it is editable.
    audit(u"N1"_s, true);
    // The audit helper clears both fields, and the view names this update 弃审, where the one before
    // it reads 审核.
    audit(u"N1"_s, false);
    // This call is itself the check that N1 is unlocked: a refusal would throw and fail the test.
    m_db->execute(u"update xsdzb set quantity1 = 5 where xsdid = 'N1'"_s);
    // An audit changes ischeck and shrname, and the view gives a row for each field. Asking for
    // shrname alone leaves one row per action.
    QCOMPARE(rows(u"select action from vhistory where xsdid = 'N1' and tablename = 'xsdtb' and field = 'shrname' order by seq"_s),
             QStringList({u"审核"_s, u"弃审"_s}));
}

// Runs an update, an insert and two deletes and compares the view field by field. An update lists
// the changed fields, the insert lists the four fields given a value, and a delete lists empty
// fields too, such as rq with ∅ on both sides.
void TestAuditRules::entriesHoldBeforeAndAfter()
{
    const qint64 last = count(u"select max(seq) from brontide_history"_s);
    // A second author, different from the one in init(), shows that entries take the name and
    // address in force when the change is made.
    m_db->setChangeAuthor(u"王五"_s, u"192.168.1.9"_s);
    m_db->execute(u"update kh set khname = '丙', tel = '123' where khid = 'K2'"_s);
    m_db->execute(u"insert into xsdzb (xsdid, chid, quantity1, price1) values ('N1', 'G2', 4, 1.5)"_s);
    m_db->execute(u"delete from xsdtb where xsdid = 'N1'"_s);
    m_db->execute(u"delete from xsdzb where xsdid = 'N1'"_s);

    // arg() fills in both places of %1. Subtracting the last earlier number makes the expected
    // text independent of the seed: if last is 6, entry 7 reads as 1.
    const QString view = u"select seq - %1, username, address, tablename, rowkey, xsdid, action, field, before, after "
                         "from vhistory where seq > %1"_s.arg(last);
    // Values read the same on both backends.
    const QStringList got = rows(view);
    const QString who = u"王五|192.168.1.9|"_s;
    const QStringList expected{
        u"1|"_s + who + u"kh|K2|∅|修改|khname|乙|丙"_s,
        u"1|"_s + who + u"kh|K2|∅|修改|tel|∅|123"_s,
        u"2|"_s + who + u"xsdzb|N1/G2|N1|新增|xsdid|∅|N1"_s,
        u"2|"_s + who + u"xsdzb|N1/G2|N1|新增|chid|∅|G2"_s,
        u"2|"_s + who + u"xsdzb|N1/G2|N1|新增|quantity1|∅|4"_s,
        u"2|"_s + who + u"xsdzb|N1/G2|N1|新增|price1|∅|1.5"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|xsdid|N1|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|rq|∅|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|khid|K1|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|khname|甲|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|ywyid|∅|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|ywyname|∅|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|username|张三|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|shrname|∅|∅"_s,
        u"3|"_s + who + u"xsdtb|N1|N1|删除|ischeck|0|∅"_s,
    };
    // Only the first 15 rows are compared: two for the customer, four for the new line, nine for
    // the header. The two deleted lines come after them and are checked apart, because they share
    // an entry on SQLite but take two on PostgreSQL.
    QCOMPARE(got.mid(0, expected.size()), expected);
    // Grouping by rowkey as well as seq gives one result per deleted line, however the entries are
    // split. Each line must list eight fields.
    const QStringList lines = rows(u"select rowkey, count(*) from vhistory where seq > %1 and action = '删除' "
                                   "and tablename = 'xsdzb' group by seq, rowkey order by seq"_s.arg(last));
    QCOMPARE(lines, QStringList({u"N1/G1|8"_s, u"N1/G2|8"_s}));
    QVERIFY(rows(u"select at from vhistory where seq > %1"_s.arg(last)).first().contains(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s)));
}

// History must follow the transaction: a change taken back, by savepoint or by the whole
// transaction, leaves no entry.
void TestAuditRules::savepointTakesEntriesBack()
{
    const qint64 entries = count(u"select count(*) from brontide_history"_s);
    {
        Transaction transaction(*m_db);
        m_db->savepoint(u"change"_s);
        m_db->execute(u"update kh set khname = '丁' where khid = 'K1'"_s);
        m_db->rollbackTo(u"change"_s);
        // In SQL, rolling back to a savepoint leaves the savepoint itself in place, so it is still
        // released.
        m_db->release(u"change"_s);
        m_db->execute(u"update kh set khname = '戊' where khid = 'K2'"_s);
        transaction.commit();
    }
    // Of the two renames only K2's survives, hence one more entry and not two.
    QCOMPARE(count(u"select count(*) from brontide_history"_s), entries + 1);
    QCOMPARE(rows(u"select rowkey, after from vhistory where tablename = 'kh' and action = '修改'"_s), QStringList{u"K2|戊"_s});
    {
        // This transaction ends its scope without a commit, so the rename of K1 is undone and the
        // count stays where it was.
        Transaction transaction(*m_db);
        m_db->execute(u"update kh set khname = '己' where khid = 'K1'"_s);
    }
    QCOMPARE(count(u"select count(*) from brontide_history"_s), entries + 1);
    // verify() reports a number that is absent, so an intact chain also shows that the change
    // taken back left no hole in the numbering.
    QVERIFY(history::verify(*m_db).intact);
}

// Saves one invoice with its lines and some other changes in a single transaction. The view must
// show the same rows on both backends, although the number of entries that hold them differs.
void TestAuditRules::rowsOfOneSaveShareAnEntry()
{
    QFETCH_GLOBAL(QString, backend);
    const qint64 last = count(u"select coalesce(max(seq), 0) from brontide_history"_s);
    {
        Transaction transaction(*m_db);
        m_db->execute(u"insert into xsdtb (xsdid, khid, khname, username) values ('N2', 'K1', '甲', '张三')"_s);
        for (const char *chid : {"G1", "G2"})
            m_db->execute(u"insert into xsdzb (xsdid, chid, quantity1) values ('N2', :c, 1)"_s,
                          {{u"c"_s, QString::fromLatin1(chid)}});
        m_db->savepoint(u"line"_s);
        // This line is taken back at once; its quantity of 7 must not turn up in the view below.
        m_db->execute(u"insert into xsdzb (xsdid, chid, quantity1) values ('N2', 'G1', 7)"_s);
        m_db->rollbackTo(u"line"_s);
        m_db->release(u"line"_s);
        // PostgreSQL refuses further statements in a transaction after an error, so the rest of
        // this save could not run there.
        if (backend == u"sqlite"_s) {
            // A statement refused half-way takes back the rows it had changed, and
            // their history with them (the transaction goes on).
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     m_db->execute(u"insert into xsdzb (xsdid, chid, quantity1) values "
                                                   "('N2', 'G2', 3), ('N2', '无此货品', 1)"_s));
        }
        m_db->execute(u"update xsdzb set quantity1 = 5 where xsdid = 'N1'"_s);
        m_db->execute(u"update kh set tel = '1' where khid in ('K1', 'K2')"_s);
        transaction.commit();
    }
    // Every row reads as its own in the view, whatever entry holds it.
    QCOMPARE(rows(u"select tablename, rowkey, xsdid, action, field, before, after from vhistory where seq > %1 "
                  "and field in ('chid', 'quantity1', 'tel', 'khid')"_s.arg(last)),
             QStringList({u"xsdtb|N2|N2|新增|khid|∅|K1"_s, u"xsdzb|N2/G1|N2|新增|chid|∅|G1"_s,
                          u"xsdzb|N2/G1|N2|新增|quantity1|∅|1"_s, u"xsdzb|N2/G2|N2|新增|chid|∅|G2"_s,
                          u"xsdzb|N2/G2|N2|新增|quantity1|∅|1"_s, u"xsdzb|N1/G1|N1|修改|quantity1|2|5"_s,
                          u"kh|K1|∅|修改|tel|∅|1"_s, u"kh|K2|∅|修改|tel|∅|1"_s}));
    // On SQLite the two new lines share an entry, and so do the two customers.
    const qint64 entries = count(u"select count(*) from brontide_history where seq > %1"_s.arg(last));
    // SQLite: the header, the two new lines together, the changed N1 line, and the two customers
    // together make 4. PostgreSQL has an entry per row: 1 + 2 + 1 + 2 = 6. The rows taken back
    // count in neither.
    QCOMPARE(entries, backend == u"sqlite"_s ? qint64(4) : qint64(6));
    QVERIFY(history::verify(*m_db).intact);
}

// Statements that change rows in bulk or by a side way leave every row they change:
// a delete without a condition, a row replaced on a key collision, an update that moves
// a row's rowid, a statement refused half-way (nothing), and the rows a trigger deletes.
void TestAuditRules::everyRowOfEveryStatementShape_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("expected"); // tablename|rowkey|action|field|before|after, for khname/ywyname
    QTest::addColumn<bool>("sqliteOnly");
    // SQLite can empty a table without visiting its rows when a delete has no condition, yet both
    // rows must be recorded.
    QTest::newRow("delete without a condition")
        << u"delete from ywy"_s << QStringList({u"ywy|Y1|删除|ywyname|赵|∅"_s, u"ywy|Y2|删除|ywyname|钱|∅"_s}) << false;
    // The old K2 row is removed to make room for the new one, so a delete and an insert are
    // expected, not an update. SQLite fires delete triggers for such a replacement only when
    // recursive triggers are on.
    QTest::newRow("replaced on a key collision")
        << u"insert or replace into kh (khid, khname) values ('K2', '丙')"_s
        << QStringList({u"kh|K2|删除|khname|乙|∅"_s, u"kh|K2|新增|khname|∅|丙"_s}) << true;
    // Though the row moves to another rowid, its key stays K2 and the history must show one plain
    // update.
    QTest::newRow("rowid moved")
        << u"update kh set rowid = rowid + 100, khname = '丙' where khid = 'K2'"_s
        << QStringList({u"kh|K2|修改|khname|乙|丙"_s}) << true;
    // Y3 is new but Y1 already exists, so the statement fails on its second row and Y3 must leave
    // no trace either.
    QTest::newRow("refused half-way")
        << u"insert into ywy (ywyid, ywyname) values ('Y3', '孙'), ('Y1', '李')"_s << QStringList() << false;
}

void TestAuditRules::everyRowOfEveryStatementShape()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QString, sql);
    QFETCH(QStringList, expected);
    QFETCH(bool, sqliteOnly);
    if (sqliteOnly && backend != u"sqlite"_s)
        QSKIP("a statement of SQLite's own dialect");
    // These two rows are stored before last is read, so their own entries stay out of the
    // comparison.
    m_db->execute(u"insert into ywy (ywyid, ywyname) values ('Y1', '赵'), ('Y2', '钱')"_s);
    const qint64 last = count(u"select max(seq) from brontide_history"_s);
    try {
        m_db->execute(sql);
    } catch (const DatabaseError &) {
        // If the refused statement went through instead, this branch would not run, but the
        // comparison below would find entries where none are expected.
        QVERIFY(expected.isEmpty()); // only the refused statement fails
    }
    // Asking for the name fields alone gives one row per changed record, since a delete lists its
    // other fields too. Ordering by rowkey within seq settles the order of rows that share an
    // entry.
    QCOMPARE(rows(u"select tablename, rowkey, action, field, before, after from vhistory where seq > %1 "
                  "and field in ('khname', 'ywyname') order by seq, rowkey"_s.arg(last)),
             expected);
    QVERIFY(history::verify(*m_db).intact);
}

// Storing data as it is (demo data, a copy) leaves no history and skips the rules
// while it lasts; afterwards the same connection keeps both again.
void TestAuditRules::rulesAndHistoryOutliveCopying()
{
    m_db->setChangeRule(ChangeRule::Copying, true);
    // Counted after copying is switched on, so the comparison covers just the insert that follows.
    const qint64 entries = count(u"select count(*) from brontide_history"_s);
    m_db->execute(u"insert into kh (khid, khname) values ('K3', '丙')"_s);
    QCOMPARE(count(u"select count(*) from brontide_history"_s), entries);
    m_db->setChangeRule(ChangeRule::Copying, false);

    QCOMPARE(refusalOf(u"update xsdzb set quantity1 = 9 where xsdid = 'A1'"_s), QString::fromUtf8(auditrules::kAuditedLocked));
    // K3 was stored without history, yet its next change is recorded like that of another
    // customer.
    m_db->execute(u"update kh set tel = '1' where khid = 'K3'"_s);
    QCOMPARE(count(u"select count(*) from brontide_history"_s), entries + 1);
    QVERIFY(history::verify(*m_db).intact);
}

// As an operator, the view can be read with a bound parameter, while reading or writing the table
// beneath it is refused.
void TestAuditRules::clientsReadOnlyTheView()
{
    m_db->setAccessPolicy(AccessPolicy::Operator);
    QCOMPARE(rows(u"select field, before, after from vhistory where xsdid = :x and action = '审核'"_s).size(), 0); // unbound: none
    {
        auto statement = m_db->prepare(u"select field, after from vhistory where xsdid = :x and action = '审核'"_s);
        statement->bind({{u"x"_s, u"A1"_s}});
        QStringList got;
        while (statement->next())
            got << statement->value(0).toString() + u'=' + statement->value(1).toString();
        // A1's audit changed two fields, shrname and ischeck, and the view gives them in that
        // order.
        QCOMPARE(got.size(), 2);
        QCOMPARE(got.first(), u"shrname=李四"_s);
    }
    // One statement each for reading, deleting, changing and adding entries. The test asks only
    // that each is refused, not with which message.
    for (const QString &sql : {u"select changes from brontide_history"_s, u"delete from brontide_history"_s,
                               u"update brontide_history set username = 'x'"_s,
                               u"insert into brontide_history (seq, at, tablename, action, changes, hash) "
                               "values (999, 'x', 'kh', 'x', '[]', 'x')"_s}) {
        bool refused = false;
        try {
            m_db->execute(sql);
        } catch (const DatabaseError &) {
            refused = true;
        }
        QVERIFY2(refused, qPrintable(sql));
    }
    m_db->setAccessPolicy(AccessPolicy::Unrestricted);
    QVERIFY(history::verify(*m_db).intact);
}

// Each row damages the history in one way and gives the text that must appear in the reported
// problem.
void TestAuditRules::chainFindsTampering_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("named"); // what the problem must name
    // One added space is enough: the stored changes no longer match the entry's hash.
    QTest::newRow("changed") << u"update brontide_history set changes = changes || ' ' where seq = 3"_s
                             << u"第 3 条"_s;
    QTest::newRow("removed") << u"delete from brontide_history where seq = 4"_s << u"第 4 条缺失"_s;
    // After the renumbering no number is absent, so the fault has to be found in the links: the
    // entry now numbered 4 does not follow entry 3.
    QTest::newRow("last removed and others renumbered")
        << u"update brontide_history set seq = seq - 1 where seq > 4"_s << u"第 4 条"_s;
    QTest::newRow("two swapped")
        << u"update brontide_history set seq = case seq when 3 then 4 else 3 end where seq in (3, 4)"_s << u"第 3 条"_s;
}

// Damages an intact history with the policy unrestricted, then expects verify() to name the place.
// The swap and the renumbering are recognised by their SQL text and carried out in separate steps;
// the other rows run as written.
void TestAuditRules::chainFindsTampering()
{
    QFETCH(QString, sql);
    QFETCH(QString, named);
    const history::Verification intact = history::verify(*m_db);
    QVERIFY(intact.intact);
    // Five seed statements and the audit of A1 leave at least six entries, so numbers 3 and 4
    // exist and others follow them.
    QVERIFY(intact.entries >= 6);
    if (sql.contains(u"case seq"_s)) {
        // A unique number cannot be swapped in place: go through a free one.
        m_db->execute(u"update brontide_history set seq = -1 where seq = 3"_s);
        m_db->execute(u"update brontide_history set seq = 3 where seq = 4"_s);
        m_db->execute(u"update brontide_history set seq = 4 where seq = -1"_s);
    } else if (sql.contains(u"seq - 1"_s)) {
        m_db->execute(u"delete from brontide_history where seq = 4"_s);
        // Going upwards, each entry moves into the number just freed: with six entries, 5 becomes
        // 4 and then 6 becomes 5. Going downwards, 6 would collide with the 5 still in place.
        for (qint64 seq = 5; seq <= intact.entries; ++seq)
            m_db->execute(u"update brontide_history set seq = :n where seq = :o"_s, {{u"n"_s, seq - 1}, {u"o"_s, seq}});
    } else {
        m_db->execute(sql);
    }
    const history::Verification found = history::verify(*m_db);
    QVERIFY(!found.intact);
    QVERIFY2(found.problem.contains(named), qPrintable(found.problem));
}

// Runs the tests on a QCoreApplication, without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestAuditRules)
#include "tst_auditrules.moc"
