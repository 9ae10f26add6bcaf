// The rules of classifications, goods and invoice codes that the database keeps
// itself, on SQLite and PostgreSQL alike: each change runs as the server's own
// statement and as a client's command text (the operator's policy), and either goes
// through or is refused with the same Chinese text, leaving the rows as they were.
#include "DataRules.h"
#include "DbFixture.h"
#include "OperatorText.h"
#include "TestBackends.h"

using namespace Qt::StringLiterals;

// Checks rules on codes that the database itself enforces, by running single statements against a
// small seeded set of rows. init() opens a database on the current backend and seeds it; rules()
// then takes a snapshot, runs one statement under one of two access policies, and compares the
// refusal text and the rows. The policy is state of the shared connection, so a test that switches
// it to Operator switches it back before reading the results. The last slot covers rows whose
// codes have lost their target since they were stored.
class TestDataRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void rules_data();
    void rules();
    void rowsStoredBeforeStayEditable();

private:
    std::unique_ptr<TestLocation> m_location;
    std::unique_ptr<Database> m_db;
};

namespace {

// Two top-level classifications, 01 with child 01-001 holding goods G1, 02 with an
// empty child 02-001; a customer, a salesperson and an invoice with one line.
const char *const kSeed[] = {
    "insert into chfl (chflid, chflname) values ('01', '食品'), ('01-001', '饮料'), ('02', '五金'), ('02-001', '工具'), ('03', '空')",
    "insert into ch (chid, chname, chflid) values ('G1', '可乐', '01-001')",
    "insert into kh (khid, khname) values ('K1', '甲')",
    "insert into ywy (ywyid, ywyname) values ('Y1', '王')",
    "insert into xsdtb (xsdid, khid, khname, ywyid, ywyname) values ('X1', 'K1', '甲', 'Y1', '王')",
    "insert into xsdzb (xsdid, chid, quantity1) values ('X1', 'G1', 1)",
};

// Every row of the tables the rules touch, in one text: what "unchanged" compares.
QString contents(Database &db)
{
    // The ordering makes the text independent of how rows are stored. Right after seeding it is
    // "01,01-001,02,02-001,03|G1:01-001|X1:K1:Y1|X1:G1". Only codes are included, so a changed
    // name or quantity would not show here.
    QStringList rows;
    // Joining text with NULL gives NULL in SQL, which would hide the whole row's key; coalesce
    // puts "-" in its place.
    for (const char *sql : {"select chflid from chfl order by chflid", "select chid || ':' || coalesce(chflid, '-') from ch order by chid",
                            "select xsdid || ':' || coalesce(khid, '-') || ':' || coalesce(ywyid, '-') from xsdtb order by xsdid",
                            "select xsdid || ':' || coalesce(chid, '-') from xsdzb order by xsdid, chid"}) {
        auto statement = db.prepare(QString::fromLatin1(sql));
        QStringList values;
        while (statement->next())
            values << statement->value(0).toString();
        rows << values.join(u',');
    }
    return rows.join(u'|');
}

} // namespace

void TestDataRules::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_location = std::make_unique<TestLocation>(backend);
    m_db = m_location->open();
    // The order of kSeed matters, because the rules under test already apply: classifications come
    // before goods, customer and salesperson before the invoice, goods before the line.
    for (const char *sql : kSeed)
        m_db->execute(QString::fromUtf8(sql));
}

void TestDataRules::cleanup()
{
    // The connection is closed before its location is destroyed.
    m_db.reset();
    m_location.reset();
}

void TestDataRules::rules_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("asCommandText");
    QTest::addColumn<QString>("refusal"); // empty: the change goes through

    using namespace datarules;
    // A code such as 01-001 lies below 01, and goods may hang only on the lower level: a top-level
    // code is refused with the same text as a missing one. An invoice may leave customer and
    // salesperson NULL, but goods may not leave out their classification. A case that goes through
    // must change exactly one row, because rules() compares the count with 1.
    const struct {
        const char *name;
        const char *sql;
        const char *refusal;
    } cases[] = {
        {"goods under a lowest-level classification", "insert into ch (chid, chflid) values ('G2', '02-001')", ""},
        {"goods under a missing classification", "insert into ch (chid, chflid) values ('G2', '02-009')", kGoodsNeedClassification},
        {"goods under a top-level classification", "insert into ch (chid, chflid) values ('G2', '02')", kGoodsNeedClassification},
        {"goods without a classification", "insert into ch (chid) values ('G2')", kGoodsNeedClassification},
        {"goods moved to a missing classification", "update ch set chflid = '09-001' where chid = 'G1'", kGoodsNeedClassification},
        {"goods renamed under a kept classification", "update ch set chname = '雪碧' where chid = 'G1'", ""},
        {"classification with goods deleted", "delete from chfl where chflid = '01-001'", kClassificationHasGoods},
        {"empty lowest classification deleted", "delete from chfl where chflid = '02-001'", ""},
        {"top level with a child deleted", "delete from chfl where chflid = '02'", kClassificationHasChildren},
        {"top level without children deleted", "delete from chfl where chflid = '03'", ""},
        {"classification with goods given another code", "update chfl set chflid = '01-002' where chflid = '01-001'", kRecodeWithGoods},
        {"top level with a child given another code", "update chfl set chflid = '04' where chflid = '02'", kRecodeWithChildren},
        {"classification with goods renamed", "update chfl set chflname = '汽水' where chflid = '01-001'", ""},
        {"invoice of a missing customer", "insert into xsdtb (xsdid, khid, ywyid) values ('X2', 'K9', 'Y1')", kUnknownCustomer},
        {"invoice of a missing salesperson", "insert into xsdtb (xsdid, khid, ywyid) values ('X2', 'K1', 'Y9')", kUnknownSalesperson},
        {"invoice without customer and salesperson", "insert into xsdtb (xsdid) values ('X2')", ""},
        {"invoice moved to a missing customer", "update xsdtb set khid = 'K9' where xsdid = 'X1'", kUnknownCustomer},
        {"line of missing goods", "insert into xsdzb (xsdid, chid) values ('X1', 'G9')", kUnknownGoods},
        {"line changed to missing goods", "update xsdzb set chid = 'G9' where xsdid = 'X1'", kUnknownGoods},
        {"line of stored goods", "insert into xsdzb (xsdid, chid) values ('X1', 'G1')", ""},
    };
    for (const auto &c : cases) {
        // Each case becomes two rows, so the 20 cases give 40, and these run on each backend. The
        // suffix keeps the row names apart.
        for (bool commandText : {false, true})
            QTest::addRow("%s%s", c.name, commandText ? ", command text" : "")
                << QString::fromUtf8(c.sql) << commandText << QString::fromUtf8(c.refusal);
    }
}

void TestDataRules::rules()
{
    QFETCH(QString, sql);
    QFETCH(bool, asCommandText);
    QFETCH(QString, refusal);

    const QString before = contents(*m_db);
    // From here the statement is judged as an operator's command text; without the switch it runs
    // as the server's own.
    if (asCommandText)
        m_db->setAccessPolicy(AccessPolicy::Operator);
    // Stays empty if nothing is thrown, so one comparison covers both outcomes: a missing refusal
    // and an unexpected one both fail.
    QString raised;
    qint64 changed = 0;
    try {
        changed = m_db->execute(sql);
    } catch (const DatabaseError &e) {
        // The text is compared whole, not by a part, so both backends and both policies must lead
        // to the identical message.
        raised = operatorMessage(e);
    }
    // Placed after the catch so that it runs whether or not the statement was refused, and before
    // contents() reads the tables again.
    m_db->setAccessPolicy(AccessPolicy::Unrestricted);

    QCOMPARE(raised, refusal);
    // A change that goes through is checked by its row count, a refused one by the snapshot: no
    // code may differ from before.
    if (refusal.isEmpty())
        QCOMPARE(changed, 1);
    else
        QCOMPARE(contents(*m_db), before);
}

void TestDataRules::rowsStoredBeforeStayEditable()
{
    // An invoice whose customer was deleted since (which is allowed) keeps its date
    // editable; only a code that is written is checked.
    m_db->execute(u"delete from kh where khid = 'K1'"_s);
    m_db->setAccessPolicy(AccessPolicy::Operator);
    // X1 still carries K1, which kh no longer holds. The update does not write khid, so the
    // missing customer must not block it.
    QCOMPARE(m_db->execute(u"update xsdtb set rq = '2024-01-02' where xsdid = 'X1'"_s), 1);
    // Here khid is written, but with the value it already has, so it passes although K1 is gone.
    // The rules() case that writes K9 to the same invoice is refused.
    QCOMPARE(m_db->execute(u"update xsdtb set khid = 'K1' where xsdid = 'X1'"_s), 1); // unchanged code
    m_db->setAccessPolicy(AccessPolicy::Unrestricted);
    QCOMPARE(scalar(*m_db, u"select rq from xsdtb where xsdid = 'X1'"_s).toString(), u"2024-01-02"_s);
}

QTEST_GUILESS_MAIN(TestDataRules)
#include "tst_datarules.moc"
