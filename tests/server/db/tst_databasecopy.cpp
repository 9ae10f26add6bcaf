// Moving the data between backends: an SQLite file copied into an empty PostgreSQL
// database and from there into a new SQLite file holds exactly what it held, value
// for value (texts at full width, NULLs, booleans, decimals, operators' hashes); a
// target holding any row is refused and keeps nothing of the copy; the program's
// --copy-to does the same from the command line, where it takes no password.
#include "DatabaseCopy.h"
#include "HistoryChain.h"
#include "DbFixture.h"
#include "PgCluster.h"

#include <QProcess>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Every table's rows, each as its values in column order, sorted: equal when two
// databases hold the same content whatever the order rows were stored in.
using Content = QMap<QString, QList<QVariantList>>;

Content contentOf(Database &db)
{
    Content content;
    for (const QString &table : copiedTables()) {
        auto rows = db.prepare(u"select * from "_s + SqlDialect::quoteIdentifier(table));
        QList<QVariantList> list;
        while (rows->next()) {
            QVariantList row;
            for (int i = 0; i < rows->columnCount(); ++i)
                row.append(rows->value(i));
            list.append(row);
        }
        std::sort(list.begin(), list.end(), [](const QVariantList &a, const QVariantList &b) {
            for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
                const QPartialOrdering order = QVariant::compare(a[i], b[i]);
                if (order == QPartialOrdering::Less)
                    return true;
                if (order == QPartialOrdering::Greater)
                    return false;
                if (a[i].isNull() != b[i].isNull())
                    return a[i].isNull();
            }
            return false;
        });
        content.insert(table, list);
    }
    return content;
}

// A readable first difference, for the failure message.
QString firstDifference(const Content &expected, const Content &actual)
{
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QList<QVariantList> other = actual.value(it.key());
        if (other.size() != it->size())
            return u"%1: %2 rows, expected %3"_s.arg(it.key()).arg(other.size()).arg(it->size());
        for (qsizetype r = 0; r < it->size(); ++r)
            for (qsizetype c = 0; c < it->at(r).size(); ++c) {
                const QVariant &want = it->at(r).at(c);
                const QVariant &got = other.at(r).value(c);
                if (want != got || want.isNull() != got.isNull() || want.typeId() != got.typeId())
                    return u"%1 row %2 column %3: %4 (%5), expected %6 (%7)"_s.arg(it.key())
                        .arg(r)
                        .arg(c)
                        .arg(got.toString(), QString::fromLatin1(got.typeName()), want.toString(),
                             QString::fromLatin1(want.typeName()));
            }
    }
    return {};
}

// A database with some of everything a business stores.
void seed(Database &db)
{
    const QString fullWidth50 = QString(50, u'货');
    const QString hash = u"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0$0123456789abcdefghijklmnopqrstuvwxyzABCDE"_s;
    db.execute(u"insert into chfl (chflid, chflname) values ('01', '饮料'), ('01-001', '碳酸饮料'), ('02', NULL)"_s);
    db.execute(u"insert into ch (chid, chname, ggxh, jldw, chflid) values "
               "('C0000000001', '可乐', '330ml', '罐', '01-001'), ('C2', 'it''s \"quoted\"', NULL, '', '01-001')"_s);
    db.execute(u"insert into kh (khid, khname, tel, address, accountid, tax) values (:id, :name, '0571-1', NULL, '', 'T1')"_s,
               {{u"id"_s, u"K01"_s}, {u"name"_s, fullWidth50}});
    db.execute(u"insert into ywy (ywyid, ywyname, tel, address) values ('Y1', '李四', NULL, '杭州')"_s);
    // The invoices as an older release stored them (an auditor on an invoice not audited
    // among them), so no rule of today's applies to them and no history entry either.
    db.setChangeRule(ChangeRule::Copying, true);
    db.execute(u"insert into xsdtb (xsdid, rq, khid, khname, ywyid, ywyname, username, shrname, ischeck) values "
               "('X001', '2025-07-01', 'K01', '客户', 'Y1', '李四', '张三', NULL, :yes), "
               "('X002', '2025-07-02', 'K01', '客户', NULL, NULL, '张三', '王五', :no), "
               "('X003', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"_s,
               {{u"yes"_s, true}, {u"no"_s, false}});
    auto line = db.prepare(u"insert into xsdzb (xsdid, chid, chname, ggxh, jldw, quantity1, price1, money1) "
                           "values (:x, :c, '可乐', '330ml', '罐', :q, :p, :m)"_s);
    const QList<QVariantList> lines{{u"X001"_s, u"C0000000001"_s, 3.0, 2.5, 7.5},
                                    {u"X001"_s, u"C2"_s, 0.1, 0.2, 0.02},
                                    {u"X001"_s, u"C2"_s, 0.1, 0.2, 0.02}, // a line may repeat
                                    {u"X002"_s, u"C2"_s, -1.0, 1234567.89, -1234567.89},
                                    {u"X002"_s, u"C2"_s, QVariant(), 1e-7, QVariant()}};
    for (const QVariantList &v : lines) {
        line->bind({{u"x"_s, v[0]}, {u"c"_s, v[1]}, {u"q"_s, v[2]}, {u"p"_s, v[3]}, {u"m"_s, v[4]}});
        while (line->next()) {
        }
        line->reset();
    }
    db.setChangeRule(ChangeRule::Copying, false);
    db.execute(u"insert into user1 (username, password1) values ('张三', :h), ('李四', NULL)"_s, {{u"h"_s, hash}});
    db.execute(u"insert into \"user\" (userid, username) values ('1', '张三'), (NULL, '李四')"_s);
}

} // namespace

class tst_DatabaseCopy : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsEveryValue();
    void refusesTargetWithRows();
    void commandLineCopies();
};

void tst_DatabaseCopy::roundTripKeepsEveryValue()
{
    TempDatabase original;
    TempDatabase back;
    Content before;
    {
        auto db = original.open();
        seed(*db);
        before = contentOf(*db);
    }
    QVERIFY(before.value(u"xsdzb"_s).size() == 5);

    const QString pg = PgCluster::shared().createDatabase();
    {
        auto source = original.open();
        auto target = Database::open(pg);
        const QList<TableCopy> report = copyDatabase(*source, *target);
        QCOMPARE(report.size(), copiedTables().size());
        for (const TableCopy &table : report) {
            QCOMPARE(table.targetRows, qint64(before.value(table.table).size()));
            QCOMPARE(table.targetChecksum, table.sourceChecksum);
        }
    }
    {
        auto source = Database::open(pg);
        auto target = back.open();
        copyDatabase(*source, *target);
    }
    auto db = back.open();
    const Content after = contentOf(*db);
    const QString difference = firstDifference(before, after);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    QCOMPARE(after, before);
    // The history came along, numbers and hashes as they were: the chain still holds.
    // Seven rows of master data, in entries of one row or of several, read alike by
    // the view on both backends.
    const QString historyRows = u"select count(*) from (select distinct tablename, rowkey from vhistory) as r"_s;
    QCOMPARE(count(*db, historyRows), qint64(7));
    QCOMPARE(count(*Database::open(pg), historyRows), qint64(7));
    const history::Verification chain = history::verify(*db);
    QVERIFY2(chain.intact, qPrintable(chain.problem));
    QCOMPARE(chain.entries, qint64(after.value(u"brontide_history"_s).size()));
}

void tst_DatabaseCopy::refusesTargetWithRows()
{
    TempDatabase source;
    {
        auto db = source.open();
        seed(*db);
    }
    const QString pg = PgCluster::shared().createDatabase();
    {
        auto target = Database::open(pg);
        target->execute(u"insert into ywy (ywyid) values ('already here')"_s);
    }
    auto from = source.open();
    auto target = Database::open(pg);
    try {
        copyDatabase(*from, *target);
        QFAIL("a copy into a database holding rows was made");
    } catch (const AppError &e) {
        QVERIFY2(e.message().contains(u"ywy"_s) && e.message().contains(u"空数据库"_s), qPrintable(e.message()));
    }
    for (const QString &table : copiedTables())
        QCOMPARE(count(*target, u"select count(*) from "_s + SqlDialect::quoteIdentifier(table)),
                 qint64(table == u"ywy" || table == u"brontide_history" ? 1 : 0)); // the row and its entry
}

void tst_DatabaseCopy::commandLineCopies()
{
    const QString program = qEnvironmentVariable("BRONTIDE_BIN");
    if (program.isEmpty() || !QFile::exists(program))
        QSKIP("BRONTIDE_BIN does not name the server program");
    TempDatabase source;
    {
        auto db = source.open();
        seed(*db);
    }
    const QString pg = PgCluster::shared().createDatabase();
    auto run = [&](QString *output, const QString &target) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, {u"--database"_s, source.path(), u"--copy-to"_s, target});
        if (!process.waitForFinished(120000))
            return -1;
        *output = QString::fromUtf8(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QString output;
    // A password on the command line is refused before anything is opened.
    QCOMPARE(run(&output, pg + u"&password=on-the-command-line"_s), 2);
    QVERIFY2(output.contains(u"PGPASSFILE"_s), qPrintable(output));
    QCOMPARE(run(&output, pg), 0);
    QVERIFY2(output.contains(u"行数与校验和一致"_s), qPrintable(output));
    {
        auto from = source.open();
        auto target = Database::open(pg);
        QCOMPARE(contentOf(*target), contentOf(*from));
    }
    // A second run finds the target full and changes nothing.
    QVERIFY(run(&output, pg) != 0);
    QVERIFY2(output.contains(u"空数据库"_s), qPrintable(output));
    auto target = Database::open(pg);
    QCOMPARE(count(*target, u"select count(*) from xsdzb"_s), qint64(5));
}

QTEST_GUILESS_MAIN(tst_DatabaseCopy)
#include "tst_databasecopy.moc"
