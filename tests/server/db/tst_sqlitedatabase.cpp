// The SQLite backend against real files: schema creation, column metadata, binding,
// transactions, error kinds, two connections on one file, the write gate that lines
// up the writers of one process, and the sync that makes each commit durable.
#include "DbFixture.h"
#include "SqliteDatabase.h"
#include "SyncCountingVfs.h"
#include "WriteGate.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;

// Exercises the SQLite backend through real files, with each test that stores data working in a
// temporary database of its own. A statement is prepared, bound and stepped with next(), and its
// columns can be described before the first row. Writers of one file queue at a shared WriteGate,
// which is tested alone with threads and then through connections whose transactions end in
// different ways. Threads record their failures in variables that the test's own thread checks
// after joining them. The types declared here let data rows carry column types, error classes and
// whole pieces of database work.
Q_DECLARE_METATYPE(FieldType)
Q_DECLARE_METATYPE(DatabaseError::Kind)
Q_DECLARE_METATYPE(DatabaseError::Cause)
using DatabaseWork = std::function<void(Database &)>;
// With this a test row can hold code to run, as commitsAreSyncedBeforeTheyReturn_data() does.
Q_DECLARE_METATYPE(DatabaseWork)

class TestSqliteDatabase : public QObject {
    Q_OBJECT

private slots:
    void createsSchema_data();
    void createsSchema();
    void reopeningKeepsData();
    void concurrentFirstOpensCreateSchemaOnce();
    void refusesFileThatIsNotDatabase();
    void columnMetadata_data();
    void columnMetadata();
    void viewHasListedColumns();
    void expressionTypeFollowsBoundValues();
    void valuesFollowColumnType();
    void utf8ViewsCellText();
    void bindsByName();
    void reportsRowsAffected();
    void transactionGuardRollsBack();
    void savepointRollbackKeepsOtherWork();
    void rollbackWithoutTransactionIsHarmless();
    void errorKinds_data();
    void errorKinds();
    void statementOutlivesDatabase();
    void writerWaitsForOtherWriter();
    void staleSnapshotWriteIsBusy();
    void bindsByPosition();
    void writeGateServesInArrivalOrder();
    void writeGateWaiterGivesUp();
    void writeGateIsPerFile();
    void transactionEndReleasesGate_data();
    void transactionEndReleasesGate();
    void concurrentWritersAllSucceed();
    void commitsAreSyncedBeforeTheyReturn_data();
    void commitsAreSyncedBeforeTheyReturn();

private:
    void addInvoice(Database &db, const QString &xsdid, int lines);
};

// Stores an audited invoice with the given number of lines, each 3 * 2.5 = 7.5. At most 10 lines
// fit, because the goods C0 to C9 are what is stored for them. "insert or ignore" lets a test call
// this several times on one database.
void TestSqliteDatabase::addInvoice(Database &db, const QString &xsdid, int lines)
{
    // The customer and goods it names are stored first (C0 to C9).
    db.execute(u"insert or ignore into kh (khid, khname) values ('K1', '华联')"_s);
    db.execute(u"insert or ignore into chfl (chflid, chflname) values ('01', '饮料'), ('01-001', '水')"_s);
    for (int i = 0; i < 10; ++i)
        db.execute(u"insert or ignore into ch (chid, chflid) values (:chid, '01-001')"_s, {{u"chid"_s, u"C%1"_s.arg(i)}});
    // An audited invoice with its lines, stored as it is.
    db.setChangeRule(ChangeRule::Copying, true);
    db.execute(u"insert into xsdtb (xsdid, rq, khid, khname, ischeck) values (:id, '2024-05-01', 'K1', '华联', 1)"_s,
               {{u"id"_s, xsdid}});
    for (int i = 0; i < lines; ++i)
        db.execute(u"insert into xsdzb (xsdid, chid, chname, quantity1, price1, money1)"
                   u" values (:id, :chid, '矿泉水', 3, 2.5, 7.5)"_s,
                   {{u"id"_s, xsdid}, {u"chid"_s, u"C%1"_s.arg(i)}});
    // Turned off again so that the test's own statements run under the normal rules.
    db.setChangeRule(ChangeRule::Copying, false);
}

void TestSqliteDatabase::createsSchema_data()
{
    QTest::addColumn<bool>("emptyFileFirst");
    QTest::newRow("missing file") << false;
    QTest::newRow("empty file") << true;
}

void TestSqliteDatabase::createsSchema()
{
    QFETCH(bool, emptyFileFirst);
    TempDatabase temp;
    if (emptyFileFirst) {
        QFile file(temp.path());
        // Opening for writing creates a file of zero bytes, and the end of the block closes it
        // before SQLite opens it. SQLite takes an empty file for a new database.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    auto db = temp.open();
    auto statement = db->prepare(u"select name from sqlite_master where type in ('table', 'view') order by name"_s);
    QStringList names;
    while (statement->next())
        names.append(statement->value(0).toString());
    // The full list is compared, so a table or view added to the schema has to be added here in
    // sorted position.
    QCOMPARE(names, (QStringList{u"brontide_history"_s, u"ch"_s, u"chfl"_s, u"kh"_s, u"user"_s, u"user1"_s,
                                 u"vhistory"_s, u"xsdtb"_s, u"xsdview"_s, u"xsdzb"_s, u"ywy"_s}));
    // In WAL mode readers go on while another connection writes. Later tests lean on this when
    // they read beside an open write transaction.
    QCOMPARE(scalar(*db, u"pragma journal_mode"_s).toString(), u"wal"_s);
    // The provider's fixed statement names the table without quotes.
    QCOMPARE(count(*db, u"select count(*) from user"_s), 0);
}

void TestSqliteDatabase::reopeningKeepsData()
{
    TempDatabase temp;
    // The connection is a temporary and closes at the end of this statement, so the data read next
    // comes from the file.
    temp.open()->execute(u"insert into kh (khid, khname) values ('K1', '北京华联')"_s);
    auto db = temp.open();
    QCOMPARE(scalar(*db, u"select khname from kh where khid = 'K1'"_s).toString(), u"北京华联"_s);
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 1);
}

void TestSqliteDatabase::concurrentFirstOpensCreateSchemaOnce()
{
    TempDatabase temp;
    constexpr int kOpeners = 4;
    // One slot for each thread: no two threads write the same list, so no lock is needed, and the
    // lists are read after the joins.
    QStringList failures[kOpeners];
    std::vector<std::thread> openers;
    for (int i = 0; i < kOpeners; ++i) {
        openers.emplace_back([&, i] {
            try {
                // Opening and writing in one step makes the threads meet in the creation of the
                // schema; each then stores its own key, 0 to 3.
                temp.open()->execute(u"insert into kh (khid) values (:id)"_s, {{u"id"_s, i}});
            } catch (const DatabaseError &e) {
                failures[i].append(e.message());
            }
        });
    }
    for (std::thread &t : openers)
        t.join();
    // Checked here and not in the threads, because a failing QVERIFY2 returns just from the
    // function it stands in, which there would be the lambda.
    for (const QStringList &f : failures)
        QVERIFY2(f.isEmpty(), qPrintable(f.join(u'\n')));
    auto db = temp.open();
    QCOMPARE(count(*db, u"select count(*) from kh"_s), kOpeners);
    QCOMPARE(count(*db, u"select count(*) from sqlite_master where name = 'xsdview'"_s), 1);
}

void TestSqliteDatabase::refusesFileThatIsNotDatabase()
{
    TempDatabase temp;
    QFile file(temp.path());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Long enough to hold a SQLite header but without its signature, so SQLite cannot take the
    // file for a database or for an empty one.
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        temp.open();
        QFAIL("opened a file that is not a database");
    } catch (const DatabaseError &e) {
        // SQLite's own text does not name the file, so the path must have been added for whoever
        // reads the message.
        QVERIFY2(e.message().contains(temp.path()), qPrintable(e.message()));
    }
}

void TestSqliteDatabase::columnMetadata_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("column");
    // Whether an invoice is stored first. It matters for expressions, which have no declared type
    // and take theirs from the first row's value.
    QTest::addColumn<bool>("withRows");
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("required");

    const QString xsdtb = u"select * from xsdtb"_s;
    // Size is the declared width of a text column and 0 for other types; required tells whether
    // the column refuses NULL.
    QTest::newRow("xsdtb.xsdid") << xsdtb << u"xsdid"_s << false << FieldType::String << 50 << true;
    QTest::newRow("xsdtb.rq") << xsdtb << u"rq"_s << false << FieldType::String << 50 << false;
    QTest::newRow("xsdtb.shrname") << xsdtb << u"shrname"_s << true << FieldType::String << 50 << false;
    QTest::newRow("xsdtb.ischeck") << xsdtb << u"ischeck"_s << false << FieldType::Boolean << 0 << false;
    QTest::newRow("xsdzb.quantity1") << u"select * from xsdzb"_s << u"quantity1"_s << false << FieldType::Float << 0 << false;
    QTest::newRow("ch.chid") << u"select * from ch"_s << u"chid"_s << false << FieldType::String << 11 << true;
    QTest::newRow("ch.chname") << u"select * from ch"_s << u"chname"_s << false << FieldType::String << 40 << false;
    QTest::newRow("kh.khid") << u"select * from kh"_s << u"khid"_s << false << FieldType::String << 50 << true;
    QTest::newRow("user1.username") << u"select username from user1"_s << u"username"_s << false << FieldType::String << 50 << true;
    // Type, size and required follow the column the value comes from, not the name the query gives
    // it.
    QTest::newRow("alias keeps origin") << u"select khid as code from kh"_s << u"code"_s << false << FieldType::String << 50 << true;
    QTest::newRow("view xsdid") << u"select * from xsdview"_s << u"xsdid"_s << true << FieldType::String << 50 << true;
    QTest::newRow("view money1") << u"select * from xsdview"_s << u"money1"_s << true << FieldType::Float << 0 << false;
    // The same name can differ between sources: chid is required in ch, but not as the view
    // delivers it.
    QTest::newRow("view chid") << u"select * from xsdview"_s << u"chid"_s << false << FieldType::String << 11 << false;
    const QString summary = u"select khname, chname, sum(quantity1) as sl, sum(money1) as je from xsdview group by khname, chname"_s;
    QTest::newRow("sum, rows") << summary << u"je"_s << true << FieldType::Float << 0 << false;
    // Grouping an empty table gives no row, so there is no value to take a type from and String is
    // the fallback. The row before it has data and finds Float.
    QTest::newRow("sum, no rows") << summary << u"sl"_s << false << FieldType::String << 0 << false;
    // count(*) without grouping yields one row even for an empty table, so the type is Integer
    // without any data.
    QTest::newRow("count") << u"select count(*) as n from kh"_s << u"n"_s << false << FieldType::Integer << 0 << false;
    QTest::newRow("text expression") << u"select khid || '-' as k from kh"_s << u"k"_s << true << FieldType::String << 0 << false;
}

void TestSqliteDatabase::columnMetadata()
{
    QFETCH(QString, sql);
    QFETCH(QString, column);
    QFETCH(bool, withRows);
    QFETCH(FieldType, type);
    QFETCH(int, size);
    QFETCH(bool, required);

    TempDatabase temp;
    auto db = temp.open();
    if (withRows) {
        addInvoice(*db, u"X1"_s, 2); // stores customer K1 as well
    }
    auto statement = db->prepare(sql);
    const QList<ColumnInfo> &columns = statement->columns(); // before the first row
    auto it = std::find_if(columns.begin(), columns.end(), [&](const ColumnInfo &c) { return c.name == column; });
    QVERIFY2(it != columns.end(), qPrintable(column));
    QCOMPARE(it->type, type);
    QCOMPARE(it->size, size);
    QCOMPARE(it->required, required);
    // Describing the columns must not swallow the first row.
    int rows = 0;
    while (statement->next())
        ++rows;
    // Counts the same query independently. Had columns() used up a row, a view over two lines
    // would deliver one row here against an expected two.
    const int expected = int(count(*db, u"select count(*) from (%1)"_s.arg(sql)));
    QCOMPARE(rows, expected);
}

void TestSqliteDatabase::viewHasListedColumns()
{
    TempDatabase temp;
    auto db = temp.open();
    auto statement = db->prepare(u"select * from xsdview"_s);
    QStringList names;
    for (const ColumnInfo &c : statement->columns())
        names.append(c.name);
    // Compared as a list, so the order of the view's columns counts as well as their names.
    QCOMPARE(names, (QStringList{u"xsdid"_s, u"rq"_s, u"khid"_s, u"khname"_s, u"ywyid"_s, u"ywyname"_s,
                                 u"username"_s, u"shrname"_s, u"chid"_s, u"chname"_s, u"ggxh"_s,
                                 u"jldw"_s, u"quantity1"_s, u"price1"_s, u"money1"_s}));
    addInvoice(*db, u"X1"_s, 3);
    addInvoice(*db, u"X2"_s, 0);
    // A line whose xsdid has no header. It is stored, but the view must leave it out, so the count
    // is 3 + 0 + 0.
    db->execute(u"insert into xsdzb (xsdid, chid) values ('orphan', 'C9')"_s);
    // One row per line that has a header; a header without lines has none.
    QCOMPARE(count(*db, u"select count(*) from xsdview"_s), 3);
}

void TestSqliteDatabase::expressionTypeFollowsBoundValues()
{
    TempDatabase temp;
    auto db = temp.open();
    addInvoice(*db, u"X1"_s, 2);
    auto statement = db->prepare(u"select sum(money1) as je from xsdview where khid = :khid"_s);
    QCOMPARE(statement->columns().at(0).type, FieldType::String); // unbound: sum() of nothing is NULL
    // New values make the earlier description obsolete: sum() now has two lines to add, and the
    // type asked for next changes from String to Float.
    statement->bind({{u"khid"_s, u"K1"_s}});
    QCOMPARE(statement->columns().at(0).type, FieldType::Float);
    QVERIFY(statement->next());
    // Two lines of 7.5 each. The row is still there although columns() has looked at the result.
    QCOMPARE(statement->value(0), QVariant(15.0));
    QVERIFY(!statement->next());
}

void TestSqliteDatabase::valuesFollowColumnType()
{
    TempDatabase temp;
    auto db = temp.open();
    addInvoice(*db, u"X1"_s, 1); // quantity 3 is written as an integer literal
    auto statement = db->prepare(u"select quantity1, money1, khid, rq, shrname from xsdview"_s);
    QVERIFY(statement->next());
    // The column's type decides, not the form of the literal: the 3 comes back as a double.
    QCOMPARE(statement->value(0).typeId(), QMetaType::Double);
    QCOMPARE(statement->value(0).toDouble(), 3.0);
    QCOMPARE(statement->value(1).toDouble(), 7.5);
    QCOMPARE(statement->value(3).typeId(), QMetaType::QString);
    // NULL arrives as an invalid QVariant, not as a typed zero or an empty text, and isNull() must
    // agree.
    QVERIFY(!statement->value(4).isValid());
    QVERIFY(statement->isNull(4));
    auto header = db->prepare(u"select ischeck from xsdtb"_s);
    QVERIFY(header->next());
    QCOMPARE(header->value(0).typeId(), QMetaType::Bool);
    QCOMPARE(header->value(0).toBool(), true);
    // int64() reads the stored number past the conversion to Boolean.
    QCOMPARE(header->int64(0), 1);
}

void TestSqliteDatabase::utf8ViewsCellText()
{
    TempDatabase temp;
    auto db = temp.open();
    db->execute(u"insert into kh (khid, khname) values ('K1', :name)"_s, {{u"name"_s, u"上海百佳超市"_s}});
    auto statement = db->prepare(u"select khname, tel from kh"_s);
    QVERIFY(statement->next());
    // The expected bytes are a temporary that lives until the comparison ends; a view of them kept
    // in a variable would point at freed memory.
    QCOMPARE(statement->utf8(0), QByteArrayView(u"上海百佳超市"_s.toUtf8()));
    // A NULL cell gives an empty view, so callers that must tell it from empty text need isNull().
    QVERIFY(statement->utf8(1).isEmpty());
}

void TestSqliteDatabase::bindsByName()
{
    TempDatabase temp;
    auto db = temp.open();
    // Three cases at once: tel is bound to an invalid QVariant and becomes NULL, address is given
    // no value and becomes NULL, and a value without a marker is ignored.
    db->execute(u"insert into kh (khid, khname, tel, address) values (:khid, :khname, :tel, :address)"_s,
                {{u"khid"_s, u"K1"_s}, {u"khname"_s, u"北京华联"_s}, {u"tel"_s, QVariant()},
                 {u"unused"_s, u"ignored"_s}});
    QCOMPARE(count(*db, u"select count(*) from kh where tel is null and address is null"_s), 1);

    // One value serves every appearance of its marker, whatever the letter case.
    auto statement = db->prepare(u"select count(*) from kh where khid = :code or khname = :code or tel = :CODE"_s);
    // To SQLite :code and :CODE are two parameters, so the layer has to match names without regard
    // to case and fill both.
    statement->bind({{u"Code"_s, u"北京华联"_s}});
    QVERIFY(statement->next());
    QCOMPARE(statement->int64(0), 1);
    // Binding again starts over with fresh values.
    statement->bind({{u"code"_s, u"nobody"_s}});
    QVERIFY(statement->next());
    QCOMPARE(statement->int64(0), 0);

    // Mixes integer and floating values for the numeric columns; 1.25 * 2 must come back as 2.5,
    // which a price stored as a whole number would not give.
    db->execute(u"insert into xsdzb (xsdid, quantity1, price1, money1) values (:id, :q, :p, :m)"_s,
                {{u"id"_s, u"X1"_s}, {u"q"_s, 2}, {u"p"_s, 1.25}, {u"m"_s, qlonglong(5)}});
    QCOMPARE(scalar(*db, u"select price1 * quantity1 from xsdzb"_s).toDouble(), 2.5);
    // The header is stored as already audited, so the rule for auditing is on for this one insert.
    db->setChangeRule(ChangeRule::Auditing, true);
    db->execute(u"insert into xsdtb (xsdid, ischeck) values ('X1', :c)"_s, {{u"c"_s, true}});
    db->setChangeRule(ChangeRule::Auditing, false);
    // Joins the storage class and the value: "integer1" shows that true is stored as the number 1
    // and not as text.
    QCOMPARE(scalar(*db, u"select typeof(ischeck) || ischeck from xsdtb"_s).toString(), u"integer1"_s);
}

void TestSqliteDatabase::reportsRowsAffected()
{
    TempDatabase temp;
    auto db = temp.open();
    for (const char *id : {"K1", "K2", "K3"})
        QCOMPARE(db->execute(u"insert into kh (khid) values (:id)"_s, {{u"id"_s, QString::fromLatin1(id)}}), 1);
    // Rows matched are counted: all three are set by this update.
    QCOMPARE(db->execute(u"update kh set khname = 'x'"_s), 3);
    QCOMPARE(db->execute(u"delete from kh where khid = 'none'"_s), 0);
    QCOMPARE(db->execute(u"select * from kh"_s), 0); // a query changes nothing
    auto statement = db->prepare(u"delete from kh where khid <> :keep"_s);
    statement->bind({{u"keep"_s, u"K1"_s}});
    // A statement without a result does its work in the first next(), which returns false. Only
    // then does rowsAffected() have its number: K2 and K3 go, K1 stays.
    QVERIFY(!statement->next());
    QCOMPARE(statement->rowsAffected(), 2);
    QVERIFY(!statement->next()); // done stays done; the delete is not run again
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 1);
}

void TestSqliteDatabase::transactionGuardRollsBack()
{
    TempDatabase temp;
    auto db = temp.open();
    try {
        // Lives inside the try block, so leaving it by an exception destroys the guard uncommitted
        // and rolls back before the handler runs.
        Transaction transaction(*db);
        db->execute(u"insert into kh (khid) values ('K1')"_s);
        db->execute(u"insert into kh (khid) values ('K1')"_s); // duplicate: throws
        transaction.commit();
    } catch (const DatabaseError &) {
    }
    // The first insert succeeded on its own but belonged to the failed transaction, so it is gone
    // too.
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 0);
    {
        // Shows that the connection can start and commit a transaction after the rollback.
        Transaction transaction(*db);
        db->execute(u"insert into kh (khid) values ('K2')"_s);
        transaction.commit();
    }
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 1);
}

void TestSqliteDatabase::savepointRollbackKeepsOtherWork()
{
    TempDatabase temp;
    auto db = temp.open();
    Transaction transaction(*db);
    db->savepoint(u"row 1"_s);
    db->execute(u"insert into kh (khid) values ('K1')"_s);
    // Releasing merges the work into the surrounding transaction; it becomes permanent with the
    // commit further down.
    db->release(u"row 1"_s);
    db->savepoint(u"row\"2"_s); // a name that needs quoting
    db->execute(u"insert into kh (khid) values ('K2')"_s);
    db->rollbackTo(u"row\"2"_s);
    // Rolling back to a savepoint undoes its work but leaves the savepoint open, so it still has
    // to be released.
    db->release(u"row\"2"_s);
    db->execute(u"insert into kh (khid) values ('K3')"_s);
    transaction.commit();
    auto statement = db->prepare(u"select khid from kh order by khid"_s);
    QStringList ids;
    while (statement->next())
        ids.append(statement->value(0).toString());
    QCOMPARE(ids, (QStringList{u"K1"_s, u"K3"_s}));
}

void TestSqliteDatabase::rollbackWithoutTransactionIsHarmless()
{
    TempDatabase temp;
    auto db = temp.open();
    // Must not throw, so clean-up code can call it without knowing whether a transaction is open.
    db->rollback();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->commit()); // nothing to commit is a failure
    db->begin();
    QVERIFY_THROWS_EXCEPTION(DatabaseError, db->begin()); // no nesting
    db->rollback();
}

void TestSqliteDatabase::errorKinds_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<DatabaseError::Kind>("kind");
    QTest::addColumn<QString>("messagePart");
    QTest::addColumn<DatabaseError::Cause>("cause");
    using Cause = DatabaseError::Cause;
    // The message part is the column that SQLite names in its text, so this also checks that the
    // database's own words are kept.
    QTest::newRow("duplicate key") << u"insert into kh (khid) values ('K1')"_s << DatabaseError::Kind::Constraint << u"kh.khid"_s << Cause::DuplicateKey;
    QTest::newRow("missing key") << u"insert into kh (khname) values ('x')"_s << DatabaseError::Kind::Constraint << u"NOT NULL"_s << Cause::MissingValue;
    QTest::newRow("typo") << u"selec * from kh"_s << DatabaseError::Kind::Syntax << u"syntax error"_s << Cause::Other;
    QTest::newRow("unknown table") << u"select * from khx"_s << DatabaseError::Kind::Syntax << u"khx"_s << Cause::Other;
    // SQLite reports no error for a text with nothing but comments; the layer refuses it with a
    // message of its own.
    QTest::newRow("empty") << u"  -- nothing"_s << DatabaseError::Kind::Syntax << u"语句为空"_s << Cause::Other;
    // Denied and not Syntax, since each half is valid. Nothing may be run before the refusal:
    // errorKinds() still finds its row afterwards, so the delete did not happen.
    QTest::newRow("two statements") << u"select 1; delete from kh"_s << DatabaseError::Kind::Denied << u"一条语句"_s << Cause::Other;
    // Comments and semicolons between the statements must not hide the second one.
    QTest::newRow("statement after comment") << u"select 1 /* c */ ; -- d\n select 2"_s << DatabaseError::Kind::Denied << u"一条语句"_s << Cause::Other;
}

void TestSqliteDatabase::errorKinds()
{
    QFETCH(QString, sql);
    QFETCH(DatabaseError::Kind, kind);
    QFETCH(QString, messagePart);
    QFETCH(DatabaseError::Cause, cause);
    TempDatabase temp;
    auto db = temp.open();
    // The duplicate key case needs this row, and the count after each refusal checks that it is
    // still the only one.
    db->execute(u"insert into kh (khid) values ('K1')"_s);
    try {
        db->execute(sql);
        QFAIL("no error");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), kind);
        QCOMPARE(e.cause(), cause);
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
    }
    QCOMPARE(count(*db, u"select count(*) from kh"_s), 1);
    // Trailing semicolons and comments are not a second statement.
    QCOMPARE(count(*db, u"select count(*) from kh; -- all\n /* done */ ;"_s), 1);
}

void TestSqliteDatabase::statementOutlivesDatabase()
{
    TempDatabase temp;
    auto db = temp.open();
    db->execute(u"insert into kh (khid) values ('K1')"_s);
    auto statement = db->prepare(u"select khid from kh"_s);
    // The statement has to keep the SQLite connection alive by itself, or reading from it after
    // this would use a closed handle.
    db.reset();
    QVERIFY(statement->next());
    QCOMPARE(statement->value(0).toString(), u"K1"_s);
}

void TestSqliteDatabase::writerWaitsForOtherWriter()
{
    TempDatabase temp;
    auto first = temp.open();
    auto second = temp.open();
    first->begin();
    first->execute(u"insert into kh (khid) values ('K1')"_s);

    // "writing" tells that the thread has started, and "committed" is raised just before the first
    // transaction is committed.
    std::atomic<bool> committed = false, writing = false;
    bool sawCommit = false;
    QString failure;
    std::thread writer([&] {
        writing = true;
        try {
            second->execute(u"insert into kh (khid) values ('K2')"_s);
            // Read as soon as the insert returns: false would mean that it got through while the
            // first transaction was still open.
            sawCommit = committed;
        } catch (const DatabaseError &e) {
            failure = e.message();
        }
    });
    while (!writing)
        std::this_thread::yield();
    // Gives the other thread time to reach its insert and wait there. Without the pause the commit
    // could come first and nothing would have been waited for.
    QTest::qSleep(300);
    // Set before the commit, as the waiting writer may return before the commit call does and
    // would then read the old value.
    committed = true;
    first->commit();
    writer.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // A plain bool is enough, because join() makes what the thread wrote visible here.
    QVERIFY(sawCommit);
    QCOMPARE(count(*first, u"select count(*) from kh"_s), 2);
}

void TestSqliteDatabase::staleSnapshotWriteIsBusy()
{
    TempDatabase temp;
    auto first = temp.open();
    auto second = temp.open();
    second->execute(u"begin"_s); // deferred: a read snapshot, not a write lock
    // A deferred transaction fixes its snapshot at its first read, so this query is what makes the
    // next write of the other connection turn it stale.
    QCOMPARE(count(*second, u"select count(*) from kh"_s), 0);
    first->execute(u"insert into kh (khid) values ('K1')"_s);
    try {
        // Waiting cannot help here: the snapshot stays old for as long as the transaction lasts,
        // so SQLite refuses the write as busy.
        second->execute(u"insert into kh (khid) values ('K2')"_s);
        QFAIL("wrote on a stale snapshot");
    } catch (const DatabaseError &e) {
        QCOMPARE(e.kind(), DatabaseError::Kind::Busy);
        QCOMPARE(e.cause(), DatabaseError::Cause::Busy);
    }
    second->rollback();
    // The rollback ended the old snapshot, so K1 is visible now and K2 was not stored.
    QCOMPARE(count(*second, u"select count(*) from kh"_s), 1);
}

void TestSqliteDatabase::bindsByPosition()
{
    TempDatabase temp;
    auto db = temp.open();
    // Positions follow the first appearance in the text, starting at 1: :b is 1, :A is 2, :c is 3.
    // An unknown name gives 0, which is not a valid position.
    auto statement = db->prepare(u"select :b || '-' || :A || '-' || coalesce(:c, 'null')"_s);
    QCOMPARE(statement->parameterIndex(u"a"_s), 2); // names without regard to case
    QCOMPARE(statement->parameterIndex(u"B"_s), 1);
    QCOMPARE(statement->parameterIndex(u"nothing"_s), 0);
    statement->bindAt(1, u"x"_s);
    statement->bindAt(2, 7);
    // :c was given no value and is NULL, which coalesce() turns into the text null.
    QVERIFY(statement->next());
    QCOMPARE(statement->value(0).toString(), u"x-7-null"_s);
    // Rebinding one marker of a statement already run keeps the others.
    statement->bindAt(2, u"y"_s);
    QVERIFY(statement->next());
    QCOMPARE(statement->value(0).toString(), u"x-y-null"_s);
    // Positions 1 to 3 exist; one past the end and 0 must both be refused rather than ignored.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement->bindAt(4, 1));
    QVERIFY_THROWS_EXCEPTION(DatabaseError, statement->bindAt(0, 1));
}

// Waits (bounded) until the gate has `count` waiters.
static bool waitForWaiters(const WriteGate &gate, int count)
{
    // A time limit turns a gate that does not queue its callers into a failed check instead of a
    // test that hangs.
    QDeadlineTimer deadline(5000);
    while (gate.waiting() != count) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void TestSqliteDatabase::writeGateServesInArrivalOrder()
{
    WriteGate gate;
    // The test's own thread takes the gate first, so all five writers have to queue before any can
    // go on.
    QCOMPARE(gate.acquire(std::chrono::milliseconds(0)), WriteGate::Outcome::Acquired);
    std::mutex orderLock;
    QList<int> order;
    std::vector<std::thread> writers;
    for (int i = 0; i < 5; ++i) {
        writers.emplace_back([&, i] {
            if (gate.acquire(std::chrono::seconds(5)) != WriteGate::Outcome::Acquired)
                return;
            {
                // The list has a lock of its own, so the test does not lean on the exclusion it is
                // testing.
                std::lock_guard lock(orderLock);
                order.append(i);
            }
            gate.release();
        });
        // The next one arrives only once this one stands in line.
        if (!waitForWaiters(gate, i + 1))
            break;
    }
    QCOMPARE(gate.waiting(), 5);
    // One release starts the chain: each writer notes its number and releases in turn, which lets
    // in the next in line.
    gate.release();
    for (std::thread &t : writers)
        t.join();
    QCOMPARE(order, (QList<int>{0, 1, 2, 3, 4}));
    QVERIFY(!gate.isHeld());
}

void TestSqliteDatabase::writeGateWaiterGivesUp()
{
    WriteGate gate;
    QCOMPARE(gate.acquire(std::chrono::milliseconds(0)), WriteGate::Outcome::Acquired);
    // Waiting for oneself would never end.
    QCOMPARE(gate.acquire(std::chrono::seconds(5)), WriteGate::Outcome::HeldByThisThread);

    // Written by the threads and read after their joins. The first waits for 50 ms and the second
    // for up to 5 s, so the first gives up while the gate is still held.
    WriteGate::Outcome impatient{}, patient{};
    std::thread first([&] { impatient = gate.acquire(std::chrono::milliseconds(50)); });
    // The impatient thread has to stand in line before the patient one starts, so that the one who
    // leaves is at the front of the queue.
    QVERIFY(waitForWaiters(gate, 1));
    std::thread second([&] {
        patient = gate.acquire(std::chrono::seconds(5));
        if (patient == WriteGate::Outcome::Acquired)
            gate.release();
    });
    QVERIFY(waitForWaiters(gate, 2));
    first.join();
    QCOMPARE(impatient, WriteGate::Outcome::TimedOut);
    QCOMPARE(gate.waiting(), 1); // the one who gave up left the line, the other stays
    // The second waiter is now first in line and must get the gate although the one ahead of it
    // left.
    gate.release();
    second.join();
    QCOMPARE(patient, WriteGate::Outcome::Acquired);
    QVERIFY(!gate.isHeld());
    QCOMPARE(gate.waiting(), 0);
}

void TestSqliteDatabase::writeGateIsPerFile()
{
    TempDatabase one, other;
    auto a = one.open();
    auto b = other.open();
    auto sameFileElsewhere = Database::open(one.dir.path() + u"/./sale.db"_s);
    a->begin();
    b->begin(); // another file: its own gate, no wait
    b->rollback();
    // The same file under another spelling of its path shares the gate: this thread
    // already holds it through `a`, so the second begin is refused at once.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, sameFileElsewhere->begin());
    a->rollback();
    try {
        sameFileElsewhere->begin();
    } catch (const DatabaseError &e) {
        QFAIL(qPrintable(u"the write gate was not given back: "_s + e.message()));
    }
    sameFileElsewhere->rollback();
}

void TestSqliteDatabase::transactionEndReleasesGate_data()
{
    QTest::addColumn<QString>("ending");
    // Each name selects a branch of transactionEndReleasesGate(), so the spellings there and here
    // must agree.
    QTest::newRow("commit") << u"commit"_s;
    QTest::newRow("rollback") << u"rollback"_s;
    QTest::newRow("exception in a transaction guard") << u"exception"_s;
    QTest::newRow("COMMIT as statement text") << u"text"_s;
    QTest::newRow("database closed mid-transaction") << u"close"_s;
    QTest::newRow("BEGIN refused by SQLite") << u"refused"_s;
}

void TestSqliteDatabase::transactionEndReleasesGate()
{
    QFETCH(QString, ending);
    TempDatabase temp;
    // Made as the concrete class because the branch for a refused BEGIN needs its raw SQLite
    // handle.
    auto writer = std::make_unique<SqliteDatabase>(temp.path());
    auto other = temp.open();

    if (ending == u"commit") {
        writer->begin();
        writer->execute(u"insert into kh (khid) values ('K1')"_s);
        // While it is held, another connection of this thread cannot take it, but reads.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, other->begin());
        // Reading takes no gate, and the insert that is not committed yet stays invisible to the
        // other connection.
        QCOMPARE(count(*other, u"select count(*) from kh"_s), 0);
        writer->commit();
    } else if (ending == u"rollback") {
        writer->begin();
        writer->execute(u"insert into kh (khid) values ('K1')"_s);
        writer->rollback();
    } else if (ending == u"exception") {
        try {
            Transaction transaction(*writer);
            writer->execute(u"insert into kh (khid) values ('K1')"_s);
            writer->execute(u"insert into kh (khid) values ('K1')"_s); // duplicate: throws
            transaction.commit();
            QFAIL("the duplicate was stored");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::Constraint);
        }
    } else if (ending == u"text") {
        writer->begin();
        writer->execute(u"insert into kh (khid) values ('K1')"_s);
        // Ends the transaction through ordinary statement text, so the layer has to notice the end
        // itself to free the gate.
        writer->execute(u"commit"_s);
    } else if (ending == u"close") {
        writer->begin();
        writer->execute(u"insert into kh (khid) values ('K1')"_s);
        auto survivor = writer->prepare(u"select count(*) from kh"_s); // keeps the handle open
        // The surviving statement keeps SQLite's handle open, so the transaction would stay open
        // too if closing the database did not end it.
        writer.reset();
        QVERIFY(survivor->next());
    } else if (ending == u"refused") {
        // A writer of another process (here: a connection outside the database layer)
        // holds SQLite's lock, and this one does not wait for it.
        sqlite3 *outside = nullptr;
        // Opened with SQLite directly and so unknown to the gate: the writer passes the gate and
        // is then stopped by the lock in the file.
        QCOMPARE(sqlite3_open(QFile::encodeName(temp.path()).constData(), &outside), SQLITE_OK);
        QCOMPARE(sqlite3_exec(outside, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(writer->handle(), 0);
        try {
            writer->begin();
            QFAIL("began while another connection held the write lock");
        } catch (const DatabaseError &e) {
            QCOMPARE(e.kind(), DatabaseError::Kind::Busy);
        }
        // SQLite's lock has to go before the common check below, or that begin would fail for a
        // reason other than the gate.
        sqlite3_exec(outside, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(outside);
    }
    // Whatever ended it, the gate is free again: taken from this same thread, a gate
    // still held would be refused at once.
    try {
        other->begin();
    } catch (const DatabaseError &e) {
        QFAIL(qPrintable(u"the write gate was not given back: "_s + e.message()));
    }
    other->execute(u"insert into kh (khid) values ('K2')"_s);
    other->commit();
    // After a commit, by call or by text, K1 and K2 are both there. In the other cases K1 was
    // undone or not inserted, which leaves K2 alone.
    const qint64 expected = ending == u"commit" || ending == u"text" ? 2 : 1;
    QCOMPARE(count(*other, u"select count(*) from kh"_s), expected);
}

void TestSqliteDatabase::concurrentWritersAllSucceed()
{
    TempDatabase temp;
    temp.open(); // creates the schema once
    constexpr int kThreads = 8;
    constexpr int kTransactions = 25;
    // The threads count themselves here once connected and then spin until "go", so the writing
    // starts at the same time and the writers really compete.
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    std::mutex failuresLock;
    QStringList failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                SqliteDatabase db(temp.path());
                // No busy handler at all: a writer that met another one inside SQLite
                // would fail at once. Only the gate keeps them apart.
                sqlite3_busy_timeout(db.handle(), 0);
                ++ready;
                while (!go)
                    std::this_thread::yield();
                for (int i = 0; i < kTransactions; ++i) {
                    Transaction transaction(db);
                    // Thread and round number make each key unique, from T0-0 to T7-24, so a
                    // failure cannot come from a duplicate.
                    db.execute(u"insert into kh (khid, khname) values (:id, '并发')"_s,
                               {{u"id"_s, u"T%1-%2"_s.arg(t).arg(i)}});
                    transaction.commit();
                }
            } catch (const DatabaseError &e) {
                // A thread that failed while opening has not counted itself, and the wait below
                // would not end without this. Later increments may go past the limit, which the
                // comparison with "less than" allows.
                ready = kThreads;
                std::lock_guard lock(failuresLock);
                failures.append(e.message());
            }
        });
    }
    while (ready < kThreads)
        std::this_thread::yield();
    go = true;
    for (std::thread &t : threads)
        t.join();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"; "_s)));
    auto db = temp.open();
    // 8 threads with 25 transactions of one row each: 200 rows, so no commit was lost.
    QCOMPARE(count(*db, u"select count(*) from kh where khname = '并发'"_s), kThreads * kTransactions);
}

void TestSqliteDatabase::commitsAreSyncedBeforeTheyReturn_data()
{
    QTest::addColumn<DatabaseWork>("work");
    QTest::addColumn<bool>("commits");
    // The row K9 is what the final count looks for: there after a commit, absent otherwise.
    auto insert = [](Database &db) {
        db.execute(u"insert into kh (khid, khname) values ('K9', '东方')"_s);
    };
    QTest::newRow("transaction") << DatabaseWork([&](Database &db) {
        Transaction transaction(db);
        insert(db);
        transaction.commit();
    }) << true;
    // Outside a transaction SQLite commits each statement by itself, so the sync is due here as
    // well.
    QTest::newRow("statement on its own") << DatabaseWork(insert) << true;
    QTest::newRow("COMMIT as text") << DatabaseWork([&](Database &db) {
        db.execute(u"begin"_s);
        insert(db);
        db.execute(u"commit"_s);
    }) << true;
    // Cases without a commit must cause no sync at all, so reading and rolled back work do not
    // wait for the disk.
    QTest::newRow("reading") << DatabaseWork([](Database &db) { count(db, u"select count(*) from kh"_s); }) << false;
    QTest::newRow("rolled back") << DatabaseWork([&](Database &db) {
        Transaction transaction(db);
        insert(db);
        transaction.rollback();
    }) << false;
}

void TestSqliteDatabase::commitsAreSyncedBeforeTheyReturn()
{
    // Commits leave their log unsynced so the next writer need not wait for the disk;
    // the log must still be synced before the work returns, and outside the gate.
    QFETCH(DatabaseWork, work);
    QFETCH(bool, commits);
    TempDatabase temp;
    // A log in use, as in a running server: a fresh log's header is synced by SQLite
    // itself at its first commit.
    auto keeper = temp.open();
    // This connection stays open to the end of the test. SQLite clears the log away when the last
    // connection closes, and the connection under test would then begin with a fresh one.
    keeper->execute(u"insert into kh (khid, khname) values ('K0', '西方')"_s);
    // Comes before the connection under test is opened, because SQLite settles a connection's file
    // layer when it opens.
    syncvfs::install();
    // A guard, since a failing check returns from the test early and the counting layer must still
    // be taken out for the tests after it.
    const auto restore = qScopeGuard([] { syncvfs::remove(); });
    // Looked up by canonical path to get the same gate as the connections. The file must exist by
    // now, as canonicalFilePath() is empty for a missing file.
    const std::shared_ptr<WriteGate> gate = WriteGate::forFile(QFileInfo(temp.path()).canonicalFilePath());
    std::atomic<int> syncsInsideGate{0};
    // Called at each sync of the log, so it sees whether the gate is held at that very moment; a
    // sync made while holding it would keep the next writer waiting for the disk.
    syncvfs::g_onLogSync = [&] {
        if (gate->isHeld())
            ++syncsInsideGate;
    };
    {
        auto db = temp.open();
        // Taken after opening, so that syncs from the opening itself are not put down to the work.
        const int before = syncvfs::g_logSyncs.load();
        work(*db);
        // Read as soon as the work returns, before the connection closes: a sync made at closing
        // would come too late to count.
        const int synced = syncvfs::g_logSyncs.load() - before;
        if (commits)
            QVERIFY2(synced >= 1, "a commit returned before its log was synced");
        else
            QCOMPARE(synced, 0);
        QCOMPARE(syncsInsideGate.load(), 0);
    }
    // Read through a new connection, so the result is what the work left in the database and not
    // the state of the connection that did it.
    QCOMPARE(count(*temp.open(), u"select count(*) from kh where khid = 'K9'"_s), commits ? 1 : 0);
}

QTEST_GUILESS_MAIN(TestSqliteDatabase)
#include "tst_sqlitedatabase.moc"
