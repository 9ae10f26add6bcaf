// The demo data generator: consistent invoices, master data within the widths of the
// goods look-up in GB2312, the same data for the same seed, safe to run twice.
#include "DbFixture.h"
#include "DemoData.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringEncoder>
#include <cmath>

using namespace Qt::StringLiterals;

// Generates demo invoices and checks them with SQL counts, mostly of rows that break a rule and so
// expected to be 0. initTestCase() fills one shared database, and the tests on consistency,
// look-up widths and equal seeds read it without writing, so they do not disturb one another. The
// tests that need other invoice counts, a second run or a refusal open temporary databases of
// their own. dump() turns query results into comparable text, and gb2312Bytes() measures a text in
// the encoding whose widths matter.
class TestDemoData : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void invoicesAreConsistent();
    void linesAboutFivePerInvoice_data();
    void linesAboutFivePerInvoice();
    void masterDataFitsLookupWidths();
    void sameSeedSameData();
    void secondRunReusesMasterData();
    void refusesBadArguments();

private:
    // Rows of a query as text, one line per row.
    static QStringList dump(Database &db, const QString &sql);
    // Bytes in GB2312; -1 when the text holds a character GB2312 lacks.
    static int gb2312Bytes(const QString &text);

    // Declared before m_db and so destroyed after it: the connection is gone before the object
    // that owns its directory.
    TempDatabase m_temp;
    std::unique_ptr<Database> m_db;
    // Both the names handed to the generator and the set that invoicesAreConsistent() accepts as
    // operator or auditor.
    const QStringList m_operators{u"管理员"_s, u"张伟"_s};
    static constexpr int kInvoices = 300;
};

void TestDemoData::initTestCase()
{
    m_db = m_temp.open();
    // sameSeedSameData() repeats this call with the same count, operators and seed and compares
    // the outcome with this database, so the two calls must change together.
    generateDemo(*m_db, kInvoices, m_operators, 7);
}

// Cells are joined as text, so a NULL and an empty string look the same. Rows keep the order of
// the query; callers that compare two dumps therefore give an "order by".
QStringList TestDemoData::dump(Database &db, const QString &sql)
{
    QStringList rows;
    auto statement = db.prepare(sql);
    while (statement->next()) {
        QStringList cells;
        for (int i = 0; i < statement->columnCount(); ++i)
            cells.append(statement->value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

int TestDemoData::gb2312Bytes(const QString &text)
{
    // Which encodings are known depends on the Qt build, hence the second choice. For the
    // characters of GB2312 both give the same lengths: one byte for ASCII, two for a Chinese
    // character, so 饮料 counts 4.
    QStringEncoder encoder("GB2312");
    if (!encoder.isValid())
        encoder = QStringEncoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    // The error flag is set by encode(), so it is read afterwards. An empty text gives 0; callers
    // ask for more than 0 and so refuse empty and unencodable text in one comparison.
    return encoder.hasError() ? -1 : int(bytes.size());
}

void TestDemoData::invoicesAreConsistent()
{
    Database &db = *m_db;
    QCOMPARE(count(db, u"select count(*) from xsdtb"_s), kInvoices);
    // Every line belongs to a header, and every header has 1 to 9 lines.
    QCOMPARE(count(db, u"select count(*) from xsdzb z left join xsdtb t on t.xsdid = z.xsdid where t.xsdid is null"_s), 0);
    // The left join keeps a header without lines, and count(z.xsdid) skips its NULL, so that
    // header gets n = 0 and is caught. count(*) would give it 1.
    QCOMPARE(count(db, u"select count(*) from (select t.xsdid, count(z.xsdid) as n from xsdtb t"
                       u" left join xsdzb z on z.xsdid = t.xsdid group by t.xsdid) where n < 1 or n > 9"_s), 0);
    QCOMPARE(count(db, u"select count(*) from xsdview"_s), count(db, u"select count(*) from xsdzb"_s));
    // Names copied into headers and lines equal their master rows.
    QCOMPARE(count(db, u"select count(*) from xsdtb t left join kh k on k.khid = t.khid"
                       u" where k.khid is null or k.khname is not t.khname"_s), 0);
    // "is not" compares NULL like a value. With <> a name that is NULL on one side would yield
    // NULL and drop out of the count.
    QCOMPARE(count(db, u"select count(*) from xsdtb t left join ywy y on y.ywyid = t.ywyid"
                       u" where y.ywyid is null or y.ywyname is not t.ywyname"_s), 0);
    QCOMPARE(count(db, u"select count(*) from xsdzb z left join ch c on c.chid = z.chid where c.chid is null"
                       u" or c.chname is not z.chname or c.ggxh is not z.ggxh or c.jldw is not z.jldw"_s), 0);
    // Audited invoices name an auditor; others do not.
    QCOMPARE(count(db, u"select count(*) from xsdtb where (ischeck = 1) <> (shrname is not null)"_s), 0);
    // The check before this one also holds when no invoice is audited; this makes sure that there
    // is something for it to check.
    QVERIFY(count(db, u"select count(*) from xsdtb where ischeck = 1"_s) > 0);

    auto headers = db.prepare(u"select rq, username, shrname from xsdtb order by xsdid"_s);
    static const QRegularExpression datePattern(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    QString previous;
    while (headers->next()) {
        const QString rq = headers->value(0).toString();
        // The pattern demands zero padding, and the parse refuses days that do not exist, such as
        // 2024-02-30, which the pattern lets through.
        QVERIFY2(datePattern.match(rq).hasMatch() && QDate::fromString(rq, u"yyyy-MM-dd"_s).isValid(), qPrintable(rq));
        // Padded dates sort as text in the order of time, and the empty string of the first round
        // sorts before them all.
        QVERIFY(rq >= previous); // numbers follow dates
        previous = rq;
        QVERIFY(m_operators.contains(headers->value(1).toString()));
        QVERIFY(headers->isNull(2) || m_operators.contains(headers->value(2).toString()));
    }

    auto lines = db.prepare(u"select quantity1, price1, money1 from xsdzb"_s);
    while (lines->next()) {
        const double q = lines->value(0).toDouble(), p = lines->value(1).toDouble(), m = lines->value(2).toDouble();
        QVERIFY(q > 0 && p > 0);
        // Money must be whole cents. The tolerance is needed because binary fractions miss
        // slightly: 0.29 * 100 gives 28.999999999999996.
        QVERIFY2(std::abs(m * 100 - std::round(m * 100)) < 1e-6, qPrintable(QString::number(m, 'f', 10)));
        // Rounding to cents may move the product by half a cent at most: 3 * 1.125 = 3.375 may be
        // stored as 3.38.
        QVERIFY2(std::abs(m - q * p) <= 0.005 + 1e-9, qPrintable(u"%1 * %2 = %3"_s.arg(q).arg(p).arg(m)));
    }
}

void TestDemoData::linesAboutFivePerInvoice_data()
{
    // Invoices and lines are written many rows a statement: counts on either side of
    // a full statement, and enough invoices for the average to show.
    QTest::addColumn<int>("invoices");
    QTest::addColumn<double>("lowest");  // lines per invoice on average
    QTest::addColumn<double>("highest");
    // A single invoice may have any allowed number of lines, so its bounds are 1 to 9. The bounds
    // narrow as invoices grow: 3000 of them must have 14400 to 15600 lines.
    QTest::newRow("one") << 1 << 1.0 << 9.0;
    QTest::newRow("one short of a statement") << 99 << 3.0 << 7.0;
    QTest::newRow("one statement") << 100 << 3.0 << 7.0;
    QTest::newRow("one past a statement") << 101 << 3.0 << 7.0;
    QTest::newRow("many statements") << 3000 << 4.8 << 5.2;
}

void TestDemoData::linesAboutFivePerInvoice()
{
    QFETCH(int, invoices);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    TempDatabase temp;
    auto db = temp.open();
    generateDemo(*db, invoices);
    QCOMPARE(count(*db, u"select count(*) from xsdtb"_s), invoices);
    // Finds invoices whose lines were lost at the edge of a statement, which the average alone
    // could hide.
    QCOMPARE(count(*db, u"select count(distinct xsdid) from xsdzb"_s), invoices);
    const double perInvoice = double(count(*db, u"select count(*) from xsdzb"_s)) / invoices;
    QVERIFY2(perInvoice >= lowest && perInvoice <= highest, qPrintable(QString::number(perInvoice)));
    // Generated rows are nobody's changes: no history entry.
    QCOMPARE(count(*db, u"select count(*) from brontide_history"_s), 0);
}

void TestDemoData::masterDataFitsLookupWidths()
{
    Database &db = *m_db;
    QVERIFY(count(db, u"select count(*) from ch"_s) >= 6);
    auto goods = db.prepare(u"select chid, chname, ggxh, jldw, chflid from ch"_s);
    while (goods->next()) {
        // Paired by position with the first four selected columns: chid 11, chname 40, ggxh 40,
        // jldw 20. A change to the order of the select needs the same change here.
        const int widths[] = {11, 40, 40, 20};
        for (int i = 0; i < 4; ++i) {
            const QString text = goods->value(i).toString();
            const int bytes = gb2312Bytes(text);
            QVERIFY2(bytes > 0 && bytes <= widths[i], qPrintable(text));
        }
        QCOMPARE(goods->value(4).toString().size(), 6); // filed under second-level classes
    }
    // Second-level codes are parent + "-" + three digits, and the parent exists.
    QCOMPARE(count(db, u"select count(*) from chfl c where length(chflid) = 6 and (chflid not glob '[0-9][0-9]-[0-9][0-9][0-9]'"
                       u" or not exists (select 1 from chfl p where p.chflid = substr(c.chflid, 1, 2)))"_s), 0);
    // Rules out codes of any other length, which the check on codes of length 6 would pass over.
    QCOMPARE(count(db, u"select count(*) from chfl where length(chflid) not in (2, 6)"_s), 0);
    QCOMPARE(count(db, u"select count(*) from ch where chflid not in (select chflid from chfl)"_s), 0);
    // Every text of the master data is GB2312.
    for (const QString &sql : {u"select chflname from chfl"_s, u"select khname || tel || address || accountid || tax from kh"_s,
                               u"select ywyname || tel || address from ywy"_s}) {
        // In SQL, || yields NULL as soon as one part is NULL. dump() shows that as empty text and
        // the byte count is 0, so this also fails for a customer or salesman with a field left
        // NULL.
        for (const QString &text : dump(db, sql))
            QVERIFY2(gb2312Bytes(text) > 0, qPrintable(text));
    }
    QVERIFY(count(db, u"select count(*) from kh where length(tax) = 18 and tel like '0%-%'"_s) == count(db, u"select count(*) from kh"_s));
    QCOMPARE(count(db, u"select count(*) from user1"_s), 0); // no operators made here
}

void TestDemoData::sameSeedSameData()
{
    // Ordered by rowid, not by a business key, so the order in which the lines are stored has to
    // agree as well.
    const QString lines = u"select * from xsdzb order by rowid"_s;
    const QString headers = u"select * from xsdtb order by xsdid"_s;
    TempDatabase same, other;
    auto sameDb = same.open();
    auto otherDb = other.open();
    generateDemo(*sameDb, kInvoices, m_operators, 7);
    // Differs from the run before it in the seed alone, so a difference in the lines comes from
    // the seed.
    generateDemo(*otherDb, kInvoices, m_operators, 8);
    QCOMPARE(dump(*sameDb, headers), dump(*m_db, headers));
    QCOMPARE(dump(*sameDb, lines), dump(*m_db, lines));
    QCOMPARE(dump(*sameDb, u"select * from kh order by khid"_s), dump(*m_db, u"select * from kh order by khid"_s));
    QVERIFY(dump(*otherDb, lines) != dump(*m_db, lines));
}

void TestDemoData::secondRunReusesMasterData()
{
    TempDatabase temp;
    auto db = temp.open();
    generateDemo(*db, 50);
    const QStringList masterBefore = dump(*db, u"select * from ch order by chid"_s) + dump(*db, u"select * from kh order by khid"_s);
    // The operator given here marks the rows of the second run: 50 of the 100 invoices must carry
    // that name, which shows that the first run's invoices stayed.
    generateDemo(*db, 50, {u"王芳"_s});
    QCOMPARE(dump(*db, u"select * from ch order by chid"_s) + dump(*db, u"select * from kh order by khid"_s), masterBefore);
    QCOMPARE(count(db.operator*(), u"select count(*) from xsdtb"_s), 100);
    QCOMPARE(count(*db, u"select count(*) from xsdtb where username = '王芳'"_s), 50);
    QCOMPARE(count(*db, u"select count(*) from xsdzb z left join ch c on c.chid = z.chid where c.chid is null"_s), 0);
}

void TestDemoData::refusesBadArguments()
{
    TempDatabase temp;
    auto db = temp.open();
    QVERIFY_THROWS_EXCEPTION(AppError, generateDemo(*db, -1));
    QVERIFY_THROWS_EXCEPTION(AppError, generateDemo(*db, 5, QStringList{}));
    // Customers but no goods: refused, and nothing of the attempt stays.
    db->execute(u"insert into kh (khid, khname) values ('K1', '华联')"_s);
    // The arguments are valid this time, so the refusal comes from the state of the database.
    QVERIFY_THROWS_EXCEPTION(AppError, generateDemo(*db, 5));
    QCOMPARE(count(*db, u"select count(*) from xsdtb"_s), 0);
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 1);
}

QTEST_GUILESS_MAIN(TestDemoData)
#include "tst_demodata.moc"
