// What every backend of Database must do alike, run over SQLite and PostgreSQL: values
// in and out with their types, NULLs, rows affected, savepoints, the kinds and causes
// of refusals, markers, statements running side by side, and the dialect's NULL-safe
// comparison. A PostgreSQL restart is survived.
#include "DbFixture.h"
#include "TestBackends.h"

using namespace Qt::StringLiterals;

// Exercises the Database interface against real databases: each slot runs once for each backend
// row, with a connection opened by init() and closed by cleanup(), so rows stored by one run are
// not there for the next. Statements run either through execute(), which gives a row count, or
// through prepare(), bind() and next(), which give rows; refusals arrive as DatabaseError. Slots
// with a _data partner multiply its rows by the backends. The metatype declarations let the enums
// travel through the columns of those data tables.
Q_DECLARE_METATYPE(FieldType)
Q_DECLARE_METATYPE(DatabaseError::Kind)
Q_DECLARE_METATYPE(DatabaseError::Cause)

class TestDatabase : public QObject {
    Q_OBJECT

private slots:
    // Rows added here are global data: QtTest repeats the whole set of slots for each of them, and
    // init() reads the current one with QFETCH_GLOBAL.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();

    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void columnMetadata_data();
    void columnMetadata();
    void rowsAffected_data();
    void rowsAffected();
    void savepointsKeepTheRest();
    void commitAfterFailedStatementIsRefused();
    void refusals_data();
    void refusals();
    void markers_data();
    void markers();
    void statementsSideBySide();
    void nullSafeComparison();
    void insertionOrder();
    void survivesServerRestart();

private:
    // Declared before m_db because members are destroyed in reverse order: the connection goes
    // first even if cleanup() has not run.
    std::unique_ptr<TestLocation> m_location;
    std::unique_ptr<Database> m_db;
};

// QtTest calls this before each data row, not just once for each slot. That is why rows of one
// table can all insert K1 without meeting a duplicate key.
void TestDatabase::init()
{
    QFETCH_GLOBAL(QString, backend);
    m_location = std::make_unique<TestLocation>(backend);
    m_db = m_location->open();
}

void TestDatabase::cleanup()
{
    // The connection is closed first, so this test holds nothing open in the location when it is
    // destroyed.
    m_db.reset();
    m_location.reset();
}

// The value sent and the value expected are separate columns because they may differ in type: the
// integer 3 written to quantity1 must come back as the double 3.0.
void TestDatabase::valuesRoundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("chinese text") << u"chname"_s << QVariant(u"螺丝 M6×20"_s) << QVariant(u"螺丝 M6×20"_s);
    QTest::newRow("quotes and backslash") << u"ggxh"_s << QVariant(u"it's \\ \"x\""_s) << QVariant(u"it's \\ \"x\""_s);
    QTest::newRow("empty text is not null") << u"jldw"_s << QVariant(u""_s) << QVariant(u""_s);
    QTest::newRow("null text") << u"jldw"_s << QVariant() << QVariant();
    QTest::newRow("two decimals") << u"money1"_s << QVariant(1234567.89) << QVariant(1234567.89);
    QTest::newRow("tenth") << u"price1"_s << QVariant(0.1) << QVariant(0.1);
    QTest::newRow("integer into number") << u"quantity1"_s << QVariant(qlonglong(3)) << QVariant(3.0);
    QTest::newRow("negative") << u"quantity1"_s << QVariant(-2.5) << QVariant(-2.5);
    QTest::newRow("null number") << u"money1"_s << QVariant() << QVariant();
}

void TestDatabase::valuesRoundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // The column name is put into the text because a marker can stand only for a value; the value
    // itself is bound, so quotes and backslashes in it need no escaping.
    m_db->execute(u"insert into xsdzb (xsdid, %1) values ('X1', :v)"_s.arg(column), {{u"v"_s, value}});
    auto statement = m_db->prepare(u"select %1 from xsdzb where xsdid = :id"_s.arg(column));
    statement->bind({{u"id"_s, u"X1"_s}});
    QVERIFY(statement->next());
    QCOMPARE(statement->isNull(0), expected.isNull());
    QCOMPARE(statement->value(0), expected);
    // An invalid QVariant is neither text nor double, so the last branch is the NULL case, for
    // number columns too. A null data pointer from utf8() means NULL, while empty text must give a
    // non-null pointer; a caller that looked only at the length could not tell them apart.
    if (expected.typeId() == QMetaType::QString) {
        QCOMPARE(QString::fromUtf8(statement->utf8(0)), expected.toString());
        QVERIFY(statement->utf8(0).data() != nullptr);
    } else if (expected.typeId() == QMetaType::Double) {
        QCOMPARE(statement->real(0), expected.toDouble());
    } else {
        QVERIFY(statement->utf8(0).data() == nullptr);
    }
    QVERIFY(!statement->next());
}

// Column positions count from 0 in select order, so the "select *" rows depend on the order of
// columns in the schema. A size is expected only for text; the other types report 0.
void TestDatabase::columnMetadata_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("name");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("required");
    const QString headers = u"select * from xsdtb"_s;
    QTest::newRow("key") << headers << 0 << u"xsdid"_s << FieldType::String << 50 << true;
    QTest::newRow("text") << headers << 7 << u"shrname"_s << FieldType::String << 50 << false;
    QTest::newRow("flag") << headers << 8 << u"ischeck"_s << FieldType::Boolean << 0 << false;
    QTest::newRow("goods code") << u"select chid from ch"_s << 0 << u"chid"_s << FieldType::String << 11 << true;
    QTest::newRow("view number") << u"select * from xsdview"_s << 14 << u"money1"_s << FieldType::Float << 0 << false;
    // A sum and a count have no table column to take a declared type from, yet they must still
    // come out as Float and Integer, and as not required.
    QTest::newRow("sum") << u"select sum(money1) as je from xsdzb"_s << 0 << u"je"_s << FieldType::Float << 0 << false;
    QTest::newRow("count") << u"select count(*) as n from xsdzb"_s << 0 << u"n"_s << FieldType::Integer << 0 << false;
}

void TestDatabase::columnMetadata()
{
    QFETCH(QString, sql);
    QFETCH(int, column);
    QFETCH(QString, name);
    QFETCH(FieldType, type);
    QFETCH(int, size);
    QFETCH(bool, required);
    // With this row stored, the sum is 2.5 and not NULL, and the count is 1.
    m_db->execute(u"insert into xsdzb (xsdid, money1) values ('X1', 2.5)"_s);
    auto statement = m_db->prepare(sql);
    // The columns are read before any next(), so a statement must know its metadata as soon as it
    // is prepared.
    QVERIFY(statement->columnCount() > column);
    const ColumnInfo info = statement->columns().at(column);
    QCOMPARE(info.name, name);
    QCOMPARE(info.type, type);
    QCOMPARE(info.size, size);
    QCOMPARE(info.required, required);
}

// The counts rely on the K1 and K2 that rowsAffected() stores first: an update without a condition
// touches 2 rows. The select reports 0 although it finds two, since it changes none.
void TestDatabase::rowsAffected_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<qint64>("rows");
    QTest::newRow("insert") << u"insert into kh (khid) values ('K9')"_s << qint64(1);
    QTest::newRow("update two") << u"update kh set tel = '1'"_s << qint64(2);
    QTest::newRow("update none") << u"update kh set tel = '1' where khid = 'none'"_s << qint64(0);
    QTest::newRow("delete one") << u"delete from kh where khid = 'K1'"_s << qint64(1);
    QTest::newRow("select") << u"select * from kh"_s << qint64(0);
}

void TestDatabase::rowsAffected()
{
    QFETCH(QString, sql);
    QFETCH(qint64, rows);
    m_db->execute(u"insert into kh (khid) values ('K1')"_s);
    m_db->execute(u"insert into kh (khid) values ('K2')"_s);
    QCOMPARE(m_db->execute(sql), rows);
}

// A refused statement inside a savepoint must not cost the work around it, on a
// backend that aborts the whole transaction at an error as on one that does not.
void TestDatabase::savepointsKeepTheRest()
{
    Transaction transaction(*m_db);
    m_db->execute(u"insert into kh (khid) values ('K1')"_s);
    m_db->savepoint(u"change"_s);
    // K1 was stored outside the savepoint, so this duplicate fails inside it. PostgreSQL then
    // refuses further statements until the rollback to the savepoint.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->execute(u"insert into kh (khid) values ('K1')"_s));
    m_db->rollbackTo(u"change"_s);
    // Rolling back to a savepoint undoes the work after it but leaves the savepoint itself in
    // place; the release removes it, and the same name is then set anew.
    m_db->release(u"change"_s);
    m_db->savepoint(u"change"_s);
    m_db->execute(u"insert into kh (khid) values ('K2')"_s);
    // This time the statement succeeded and is undone by choice: K2 must vanish just as a failed
    // insert would.
    m_db->rollbackTo(u"change"_s);
    m_db->release(u"change"_s);
    m_db->execute(u"insert into kh (khid) values ('K3')"_s);
    transaction.commit();
    QCOMPARE(count(*m_db, u"select count(*) from kh"_s), 2);
    // The total alone could also be reached with K2 in place of K1 or K3; this count shows which
    // two rows stayed.
    QCOMPARE(count(*m_db, u"select count(*) from kh where khid in ('K1', 'K3')"_s), 2);
}

// Committing after a statement failed outside any savepoint must not report success
// for work that was not stored.
void TestDatabase::commitAfterFailedStatementIsRefused()
{
    // Stored before begin(), so it is there whatever becomes of the transaction, and the second K1
    // below is sure to collide.
    m_db->execute(u"insert into kh (khid) values ('K1')"_s);
    m_db->begin();
    m_db->execute(u"insert into kh (khid) values ('K2')"_s);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->execute(u"insert into kh (khid) values ('K1')"_s));
    // Both outcomes are allowed, because backends differ. SQLite undoes only the failed statement
    // and can still commit K2; PostgreSQL has aborted the transaction and turns a COMMIT into a
    // rollback. The flag records what commit() claimed, and the count of K2 must agree with it.
    bool committed = false;
    try {
        m_db->commit();
        committed = true;
    } catch (const DatabaseError &) {
        // A refused commit must still leave a state in which rollback() is accepted.
        m_db->rollback();
    }
    // Either the backend kept K2 and said so, or it kept nothing and said so.
    QCOMPARE(count(*m_db, u"select count(*) from kh where khid = 'K2'"_s), committed ? 1 : 0);
    m_db->begin(); // the connection is usable again
    m_db->rollback();
}

// Rows with an empty messagePart check only kind and cause, since any text contains the empty one.
// The others also need the given words in the message, whichever backend refuses.
void TestDatabase::refusals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<DatabaseError::Kind>("kind");
    QTest::addColumn<DatabaseError::Cause>("cause");
    QTest::addColumn<QString>("messagePart");
    using Kind = DatabaseError::Kind;
    using Cause = DatabaseError::Cause;
    QTest::newRow("duplicate key") << u"insert into kh (khid) values ('K1')"_s << Kind::Constraint << Cause::DuplicateKey << QString();
    QTest::newRow("missing key") << u"insert into kh (khname) values ('x')"_s << Kind::Constraint << Cause::MissingValue << QString();
    QTest::newRow("typo") << u"selec * from kh"_s << Kind::Syntax << Cause::Other << QString();
    QTest::newRow("unknown table") << u"select * from khx"_s << Kind::Syntax << Cause::Other << u"khx"_s;
    // Text made only of blanks and a comment counts as an empty statement and is refused as a
    // syntax error, not run as a statement that does nothing.
    QTest::newRow("empty") << u"  -- nothing"_s << Kind::Syntax << Cause::Other << u"语句为空"_s;
    QTest::newRow("two statements") << u"select 1; delete from kh"_s << Kind::Denied << Cause::Other << u"一条语句"_s;
    // The line break ends the "--" comment, so "select 2" is a real second statement. A search
    // that stopped at the comment would miss it.
    QTest::newRow("statement after comment") << u"select 1 /* c */ ; -- d\n select 2"_s << Kind::Denied << Cause::Other << u"一条语句"_s;
}

void TestDatabase::refusals()
{
    QFETCH(QString, sql);
    QFETCH(DatabaseError::Kind, kind);
    QFETCH(DatabaseError::Cause, cause);
    QFETCH(QString, messagePart);
    // This row makes the duplicate case collide, and it is what the delete in the "two statements"
    // case would remove if it ran.
    m_db->execute(u"insert into kh (khid) values ('K1')"_s);
    try {
        m_db->execute(sql);
        // QFAIL records the failure and returns from the slot, so the checks below run only after
        // a refusal.
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.cause(), cause);
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
    }
    // The connection must still work after the refusal, and the single row shows that no part of
    // the refused text took effect.
    QCOMPARE(count(*m_db, u"select count(*) from kh"_s), 1);
    // What follows the first semicolon here is only comments, blanks and another semicolon, so it
    // is not a second statement and must be accepted.
    QCOMPARE(count(*m_db, u"select count(*) from kh; -- all\n /* done */ ;"_s), 1);
}

// Only "id" is bound for these rows. A colon inside a literal, a quoted name or a comment must
// therefore stay plain text: ':id' in quotes comes back as the characters :id in front of the
// name, and :x and :y in comments ask for no value.
void TestDatabase::markers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("named") << u"select khname from kh where khid = :id"_s << u"华联"_s;
    QTest::newRow("any letter case") << u"select khname from kh where khid = :ID"_s << u"华联"_s;
    // One bound value fills both places.
    QTest::newRow("repeated") << u"select khname from kh where khid = :id and :id = khid"_s << u"华联"_s;
    QTest::newRow("colon in literal") << u"select ':id' || khname from kh where khid = :id"_s << u":id华联"_s;
    QTest::newRow("colon in quoted name") << u"select khname as \":id\" from kh where khid = :id"_s << u"华联"_s;
    QTest::newRow("colon in comment") << u"select khname /* :x */ from kh -- :y\n where khid = :id"_s << u"华联"_s;
}

void TestDatabase::markers()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    m_db->execute(u"insert into kh (khid, khname) values ('K1', '华联')"_s);
    QCOMPARE(scalar(*m_db, sql, {{u"id"_s, u"K1"_s}}).toString(), expected);
}

// Rows of one statement go on arriving while another statement runs, as when lines
// are fetched for each header in turn.
void TestDatabase::statementsSideBySide()
{
    Transaction transaction(*m_db);
    // Order matters: the database accepts goods only under a stored classification below the top
    // level, and lines only for stored goods, so 01-001 comes before goods 0 to 2, and these
    // before the lines.
    m_db->execute(u"insert into chfl (chflid, chflname) values ('01', '类'), ('01-001', '小类')"_s);
    m_db->execute(u"insert into ch (chid, chflid) values ('0', '01-001'), ('1', '01-001'), ('2', '01-001')"_s);
    for (int h = 0; h < 50; ++h) {
        // Padding to three digits gives X000 to X049, so sorting as text is also sorting by
        // number, which the check of each id below relies on.
        const QString id = u"X%1"_s.arg(h, 3, 10, QChar(u'0'));
        m_db->execute(u"insert into xsdtb (xsdid) values (:id)"_s, {{u"id"_s, id}});
        // Header h gets h % 3 + 1 lines: X000 one, X001 two, X002 three, X003 one again.
        for (int l = 0; l <= h % 3; ++l)
            m_db->execute(u"insert into xsdzb (xsdid, chid) values (:id, :c)"_s, {{u"id"_s, id}, {u"c"_s, QString::number(l)}});
    }
    transaction.commit();
    auto headers = m_db->prepare(u"select xsdid from xsdtb order by xsdid"_s);
    // Prepared once and bound again for each header, after the previous rows were read to their
    // end.
    auto lines = m_db->prepare(u"select chid from xsdzb where xsdid = :xsdid"_s);
    int headerCount = 0;
    int lineCount = 0;
    while (headers->next()) {
        const QString id = headers->value(0).toString();
        QCOMPARE(id, u"X%1"_s.arg(headerCount, 3, 10, QChar(u'0')));
        lines->bind({{u"xsdid"_s, id}});
        int mine = 0;
        while (lines->next())
            ++mine;
        QCOMPARE(mine, headerCount % 3 + 1);
        lineCount += mine;
        ++headerCount;
    }
    QCOMPARE(headerCount, 50);
    // Of the numbers 0 to 49, 17 leave remainder 0, 17 leave 1 and 16 leave 2, which makes 17 + 34
    // + 48 = 99 lines.
    QCOMPARE(lineCount, 17 * 1 + 17 * 2 + 16 * 3);
}

void TestDatabase::nullSafeComparison()
{
    m_db->execute(u"insert into xsdzb (xsdid, ggxh) values ('X1', NULL)"_s);
    m_db->execute(u"insert into xsdzb (xsdid, ggxh) values ('X2', 'M6')"_s);
    const QString equals = m_db->dialect().nullSafeEquals();
    // The operator is joined on without blanks, so the dialect's text has to bring the spacing it
    // needs.
    const QString sql = u"delete from xsdzb where ggxh"_s + equals + u":v"_s;
    // With a plain "=", a comparison with NULL is never true and this would delete nothing. Here
    // it must remove X1 alone, leaving X2 for the next delete.
    QCOMPARE(m_db->execute(sql, {{u"v"_s, QVariant()}}), 1);
    QCOMPARE(m_db->execute(sql, {{u"v"_s, u"M6"_s}}), 1);
    QCOMPARE(count(*m_db, u"select count(*) from xsdzb"_s), 0);
    // The table is empty by now, so no row can come; the probe must report the eight columns all
    // the same.
    auto probe = m_db->prepare(m_db->dialect().columnProbe(u"xsdzb"_s));
    QCOMPARE(probe->columnCount(), 8);
    QVERIFY(!probe->next());
}

void TestDatabase::insertionOrder()
{
    // C, A, B is neither ascending nor descending, so sorting by the key in either direction
    // cannot pass for insertion order.
    for (const char *id : {"C", "A", "B"})
        m_db->execute(u"insert into xsdzb (xsdid) values (:id)"_s, {{u"id"_s, QString::fromLatin1(id)}});
    auto rows = m_db->prepare(u"select xsdid from xsdzb order by "_s + m_db->dialect().insertionOrder());
    QStringList ids;
    while (rows->next())
        ids.append(rows->value(0).toString());
    QCOMPARE(ids, (QStringList{u"C"_s, u"A"_s, u"B"_s}));
}

void TestDatabase::survivesServerRestart()
{
    if (!m_location->isPostgres())
        QSKIP("an embedded database has no server to restart");
    m_db->execute(u"insert into kh (khid) values ('K1')"_s);
    // The cluster is shared, so it has to be running again for whatever uses it next.
    PgCluster::shared().stop();
    try {
        count(*m_db, u"select count(*) from kh"_s);
        // Started before QFAIL because QFAIL returns from the slot, and the start further down
        // would not be reached.
        PgCluster::shared().start();
        QFAIL("a request on a stopped database server succeeded");
    } catch (const DatabaseError &e) {
        // A lost server must be told apart from a refused statement by its cause, and the message
        // must name the database server.
        QVERIFY2(e.cause() == DatabaseError::Cause::Unavailable, qPrintable(e.message()));
        QVERIFY2(e.message().contains(u"数据库服务器"_s), qPrintable(e.message()));
    }
    PgCluster::shared().start();
    // The same Database object is used without being reopened, so it has to recover its connection
    // by itself, and the very first request after the restart must already succeed. K1 was stored
    // before the stop and must still be there.
    QCOMPARE(count(*m_db, u"select count(*) from kh"_s), 1);
    m_db->execute(u"insert into kh (khid) values ('K2')"_s);
    QCOMPARE(count(*m_db, u"select count(*) from kh"_s), 2);
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
