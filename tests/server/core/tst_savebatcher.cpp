// Saves of many connections written by one connection and committed together: each
// save stands alone inside a batch, a batch the database ends stores nothing and
// answers every save of it with an error, many savers at once are all stored once, and
// a save written alone stores and answers what it would in a batch. On every backend.
#include "Database.h"
#include "Delta.h"
#include "Error.h"
#include "SaveBatcher.h"
#include "TestBackends.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <atomic>
#include <thread>
#include <vector>

namespace {
// Savers keep a reference to their target while their threads run, so the targets are constants
// that outlive the tests.
const ApplyTarget kCustomers{.provider = QStringLiteral("DataSetProviderkh"), .table = QStringLiteral("kh")};
// Invoice headers in xsdtb with their lines in xsdzb, joined by xsdid. The first name under lines
// is the detailField that invoiceInsert puts into its delta.
const ApplyTarget kInvoiceTarget{.provider = QStringLiteral("DataSetProviderxsdtb"),
                                 .table = QStringLiteral("xsdtb"),
                                 .lines = {QStringLiteral("ADOQueryxsdzb"), QStringLiteral("xsdzb"), QStringLiteral("xsdid")},
                                 .cascadeDeletes = true,
                                 .cascadeUpdates = true};

// Values follow the order of the given fields: khid receives the key and any other field the text
// 客户 with the key. For D with the fields {khname, khid} that gives {客户 D, D}, so a changed order
// still describes the same row, and an unknown field gets a value as well.
Delta customerInsert(const QString &khid, const QStringList &fields = {QStringLiteral("khid"), QStringLiteral("khname")})
{
    Delta delta;
    delta.fields = fields;
    QVariantList values;
    for (const QString &field : fields)
        values.append(field == u"khid" ? khid : QStringLiteral("客户 %1").arg(khid));
    delta.changes = {DeltaChange{1, DeltaChange::Kind::Insert, {}, values, {}}};
    return delta;
}

// The header has id 1 and its lines follow from id 2. Three lines get the ids 2, 3, 4, the goods
// G0, G1, G2 and the quantities 1, 2, 3. Customer K1 and those goods must already be stored.
Delta invoiceInsert(const QString &xsdid, int lines)
{
    Delta delta;
    delta.fields = {QStringLiteral("xsdid"), QStringLiteral("rq"), QStringLiteral("khid")};
    delta.detailField = QStringLiteral("ADOQueryxsdzb");
    delta.detailFields = {QStringLiteral("xsdid"), QStringLiteral("chid"), QStringLiteral("quantity1")};
    DeltaChange header{1, DeltaChange::Kind::Insert, {}, {xsdid, QStringLiteral("2025-07-01"), QStringLiteral("K1")}, {}};
    for (int l = 0; l < lines; ++l)
        header.details.append(DeltaChange{2 + l, DeltaChange::Kind::Insert, {}, {xsdid, QStringLiteral("G%1").arg(l), l + 1.0}, {}});
    delta.changes = {header};
    return delta;
}

// One save on a thread of its own, as a connection's thread hands it in.
struct Saver {
    // Written by the saver's thread without a lock. Read result and failure only after joining the
    // thread.
    ApplyResult result;
    QString failure;
    // Declared last on purpose: members are initialised in order, so result and failure exist
    // before the thread can write to them.
    std::thread thread;

    // The thread owns its delta but refers to the batcher, the target and this object. The first
    // two must outlive it, and a Saver must not be moved, which is why the tests hold it by
    // unique_ptr.
    Saver(SaveBatcher &batcher, const ApplyTarget &target, Delta delta, int maxErrors)
        : thread([this, &batcher, &target, delta = std::move(delta), maxErrors] {
              try {
                  // An AppError becomes text for the test to check. Another exception leaving the
                  // function of a std::thread would terminate the whole program.
                  result = batcher.apply(target, delta, maxErrors);
              } catch (const AppError &e) {
                  failure = e.message();
              }
          })
    {
    }
    // Destroying a std::thread that is still joinable terminates the program, so a test that
    // returns early needs this join. Tests that have already joined skip it.
    ~Saver()
    {
        if (thread.joinable())
            thread.join();
    }
};

// Polls on the calling thread, every 2 ms for at most ten seconds. The condition is tested before
// the deadline, so one that already holds succeeds without sleeping.
bool waitUntil(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Old and new values carry the same khid, so a change built here never alters the key. Modify with
// 甲, A, 甲改 gives the old values {A, 甲} and the new values {A, 甲改}.
DeltaChange customerRow(qint64 id, DeltaChange::Kind kind, const QString &oldName, const QString &khid, const QString &name)
{
    // A null old name, passed as {}, marks a row without old values, as for an insert. An empty
    // but non-null name would still count as an old value.
    const QVariantList old = oldName.isNull() ? QVariantList() : QVariantList{khid, oldName};
    const QVariantList now = kind == DeltaChange::Kind::Delete ? QVariantList() : QVariantList{khid, name};
    return DeltaChange{id, kind, old, now, {}};
}

// What a save answered, in one comparable text.
QString answerText(const Saver &saver)
{
    // A save that threw has no meaningful result, so the failure text takes its place. Otherwise
    // the answer reads like "committed=true errors=2 [2,3 conflict]": the ids of the refused
    // changes, with conflicts marked.
    if (!saver.failure.isEmpty())
        return QStringLiteral("failed: ") + saver.failure;
    QStringList errors;
    for (const ApplyResult::Failure &error : saver.result.errors)
        errors.append(QStringLiteral("%1%2").arg(error.id).arg(error.conflict ? QStringLiteral(" conflict") : QString()));
    return QStringLiteral("committed=%1 errors=%2 [%3]")
        .arg(saver.result.committed ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(saver.result.errorCount)
        .arg(errors.join(u','));
}

// First column of every row as text, which is why the tests compare counts with strings too.
QStringList column(Database &db, const QString &sql)
{
    QStringList values;
    auto statement = db.prepare(sql);
    while (statement->next())
        values.append(statement->value(0).toString());
    return values;
}
} // namespace

class tst_SaveBatcher : public QObject {
    Q_OBJECT
private slots:
    // Global data: every test function runs once for each backend row, and init() reads the
    // current one.
    void initTestCase_data() { addBackendRows(); }
    void init();
    void cleanup();
    void manySaversEachStoredOnce();
    void loneAndQueuedSavesAgree_data();
    void loneAndQueuedSavesAgree();
    void savesOfOneBatchStandAlone();
    void batchEndedByTheDatabaseStoresNothing();
    void stoppingStoresNothingMore();

private:
    // Makes the saves handed in queue up and then go into one batch together: the
    // test's own transaction holds the keys of one or two leading saves, which occupy
    // the writers (the first is written alone), while the rest are handed in. Where
    // writers take turns the transaction holds the write lock too, and a writer takes
    // its batch only once it has the lock, so one leading save is enough.
    void queueBehindHeldKeys(SaveBatcher &batcher, std::vector<std::unique_ptr<Saver>> &savers,
                             const std::function<void()> &handIn);
    // what is put into the select as it stands, so an expression such as khid || '/' || khname
    // works as well as a column name.
    QStringList customers(const QString &what = QStringLiteral("khid"));

    std::unique_ptr<TestLocation> m_location;
    QString m_path;
    std::unique_ptr<Database> m_db;
    // Leading saves of queueBehindHeldKeys. As members they survive an early return from it and
    // are joined in cleanup() at the latest.
    std::vector<std::unique_ptr<Saver>> m_leads;
};

void tst_SaveBatcher::init()
{
    QFETCH_GLOBAL(QString, backend);
    // An exception must not leave init(). Turned into a failure, it is reported with its text and
    // the test function is skipped.
    try {
        m_location = std::make_unique<TestLocation>(backend);
        m_path = m_location->location();
        m_db = m_location->open();
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
}

void tst_SaveBatcher::cleanup()
{
    // Order matters: the leading savers join their threads first, then the test's connection
    // closes, and the location that opened it goes last.
    m_leads.clear();
    m_db.reset();
    m_location.reset();
}

QStringList tst_SaveBatcher::customers(const QString &what)
{
    // The leading saves really commit their rows, so these are filtered out and the tests see just
    // their own customers.
    return column(*m_db, QStringLiteral("select %1 from kh where khid not like 'LEAD%' order by khid").arg(what));
}

// Works in four steps: hold the keys, start the leading saves, hand in the rest, let go. A failed
// QVERIFY returns from this function alone, so callers have to check currentTestFailed() before
// they read any result.
void tst_SaveBatcher::queueBehindHeldKeys(SaveBatcher &batcher, std::vector<std::unique_ptr<Saver>> &savers,
                                          const std::function<void()> &handIn)
{
    const QStringList leads = m_db->writersTakeTurns() ? QStringList{QStringLiteral("LEAD1")}
                                                       : QStringList{QStringLiteral("LEAD1"), QStringLiteral("LEAD2")};
    // The rows inserted here stay uncommitted. A leading save that inserts the same key has to
    // wait until this transaction ends, and that keeps its writer busy.
    m_db->begin();
    for (const QString &lead : leads)
        m_db->execute(QStringLiteral("insert into kh (khid, khname) values (:k, '占位')"), {{QStringLiteral("k"), lead}});
    for (const QString &lead : leads) {
        m_leads.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(lead), 0));
        // Where writers go side by side, the second is taken and waits for its key.
        QVERIFY(waitUntil([&] { return batcher.pending() == m_leads.size() && batcher.waiting() == 0; })
                || m_db->writersTakeTurns());
    }
    handIn();
    // With one leading save and two savers, this waits for 3 pending and at least 2 waiting. "At
    // least" leaves room for a leading save that is itself still counted as waiting.
    QVERIFY(waitUntil([&] { return batcher.waiting() >= savers.size() && batcher.pending() == savers.size() + m_leads.size(); }));
    // Must come after the wait above; released sooner, the savers could be written one by one
    // instead of together. Rolling back rather than committing also removes the placeholder rows,
    // so the leading saves can store their keys.
    m_db->rollback();
    // The joins make the results of the savers readable for the caller.
    for (auto &saver : savers)
        saver->thread.join();
    // A leading save that failed would mean that the queue was not built as intended, so it fails
    // the test here rather than in a later comparison.
    for (auto &lead : m_leads) {
        lead->thread.join();
        QVERIFY2(lead->failure.isEmpty() && lead->result.committed, qPrintable(lead->failure));
    }
}

void tst_SaveBatcher::manySaversEachStoredOnce()
{
    constexpr int kSavers = 16, kInvoices = 10, kLines = 3;
    // The customer and goods the invoices name: the database refuses codes it does not hold.
    m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('K1', '客户')"));
    m_db->execute(QStringLiteral("insert into chfl (chflid, chflname) values ('01', '类'), ('01-001', '小类')"));
    // Codes G0 to G2, the ones invoiceInsert gives its lines.
    for (int g = 0; g < kLines; ++g)
        m_db->execute(QStringLiteral("insert into ch (chid, chflid) values ('G%1', '01-001')").arg(g));
    SaveBatcher batcher(m_path, {});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int s = 0; s < kSavers; ++s) {
        // s is copied because the loop changes it. The rest is captured by reference, which holds
        // because the threads are joined before the locals go.
        threads.emplace_back([&, s] {
            for (int i = 0; i < kInvoices; ++i) {
                try {
                    // Keys such as S3-7 are unique across threads, so a lost or doubled invoice
                    // shows up in the counts below.
                    const Delta delta = invoiceInsert(QStringLiteral("S%1-%2").arg(s).arg(i), kLines);
                    const ApplyResult result = batcher.apply(kInvoiceTarget, delta, 0);
                    // Counted in an atomic instead of checked on the spot: a QVERIFY here would
                    // merely return from the lambda, not from the test.
                    if (!result.committed || result.errorCount != 0)
                        ++failures;
                } catch (const AppError &) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(failures.load(), 0);
    // Once every save has been answered, nothing may remain on the batcher's books.
    QCOMPARE(batcher.pending(), std::size_t(0));
    // 16 savers with 10 invoices each make 160. The total shows that none is missing, the distinct
    // count that none is doubled.
    QCOMPARE(column(*m_db, QStringLiteral("select count(*) from xsdtb")), QStringList{QString::number(kSavers * kInvoices)});
    QCOMPARE(column(*m_db, QStringLiteral("select count(distinct xsdid) from xsdtb")),
             QStringList{QString::number(kSavers * kInvoices)});
    // Counts the invoices that have all their lines. The 3 in the statement repeats kLines, so the
    // two must change together.
    QCOMPARE(column(*m_db, QStringLiteral("select count(*) from (select xsdid from xsdzb group by xsdid having count(*) = 3) as full_invoices")),
             QStringList{QString::number(kSavers * kInvoices)});
}

void tst_SaveBatcher::loneAndQueuedSavesAgree_data()
{
    using Kind = DeltaChange::Kind;
    QTest::addColumn<QList<DeltaChange>>("changes");
    QTest::addColumn<int>("maxErrors");
    // Compared as a prefix of the text from answerText, so a row can leave the wording of a
    // database error open.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("stored");
    // Stored before each save: A/甲 and B/乙.
    QTest::newRow("insert") << QList<DeltaChange>{customerRow(1, Kind::Insert, {}, QStringLiteral("C"), QStringLiteral("丙")),
                                                  customerRow(2, Kind::Insert, {}, QStringLiteral("D"), QStringLiteral("丁"))}
                            << 0 << QStringLiteral("committed=true errors=0 []")
                            << QStringList{QStringLiteral("A/甲"), QStringLiteral("B/乙"), QStringLiteral("C/丙"), QStringLiteral("D/丁")};
    // The old name 甲 matches the stored one, so the change applies. In the refused list, 旧名
    // differs from the stored 乙, and that makes change 3 a conflict.
    QTest::newRow("modify") << QList<DeltaChange>{customerRow(1, Kind::Modify, QStringLiteral("甲"), QStringLiteral("A"), QStringLiteral("甲改"))}
                            << 0 << QStringLiteral("committed=true errors=0 []")
                            << QStringList{QStringLiteral("A/甲改"), QStringLiteral("B/乙")};
    QTest::newRow("delete") << QList<DeltaChange>{customerRow(1, Kind::Delete, QStringLiteral("乙"), QStringLiteral("B"), {})}
                            << 0 << QStringLiteral("committed=true errors=0 []") << QStringList{QStringLiteral("A/甲")};
    // A key taken and a row changed since it was read, each refused alone.
    const QList<DeltaChange> refused{customerRow(1, Kind::Insert, {}, QStringLiteral("C"), QStringLiteral("丙")),
                                     customerRow(2, Kind::Insert, {}, QStringLiteral("A"), QStringLiteral("重复")),
                                     customerRow(3, Kind::Modify, QStringLiteral("旧名"), QStringLiteral("B"), QStringLiteral("乙改")),
                                     customerRow(4, Kind::Modify, QStringLiteral("甲"), QStringLiteral("A"), QStringLiteral("甲改"))};
    // A limit of -1 allows any number of errors. Change 2 fails on the taken key A and change 3 on
    // the outdated name, while changes 1 and 4 are stored.
    QTest::newRow("refused records") << refused << -1 << QStringLiteral("committed=true errors=2 [2,3 conflict]")
                                     << QStringList{QStringLiteral("A/甲改"), QStringLiteral("B/乙"), QStringLiteral("C/丙")};
    // The same changes with one error allowed: the second error exceeds the limit, so C and the
    // new name of A, good in themselves, are undone as well.
    QTest::newRow("error limit") << refused << 1 << QStringLiteral("committed=false errors=2 [2,3 conflict]")
                                 << QStringList{QStringLiteral("A/甲"), QStringLiteral("B/乙")};
    // The second change has one value for two fields. That refuses the save as a whole, including
    // its valid first change, even though the limit is -1.
    QTest::newRow("values unlike the fields") << QList<DeltaChange>{customerRow(1, Kind::Insert, {}, QStringLiteral("C"), QStringLiteral("丙")),
                                                                    DeltaChange{2, Kind::Insert, {}, {QStringLiteral("X")}, {}}}
                                       << -1 << QStringLiteral("failed: ")
                                       << QStringList{QStringLiteral("A/甲"), QStringLiteral("B/乙")};
}

// The same save, once written alone and once in a batch with another save, stores the
// same rows and gets the same answer.
void tst_SaveBatcher::loneAndQueuedSavesAgree()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(QList<DeltaChange>, changes);
    QFETCH(int, maxErrors);
    QFETCH(QString, answer);
    QFETCH(QStringList, stored);
    Delta delta;
    delta.fields = {QStringLiteral("khid"), QStringLiteral("khname")};
    delta.changes = changes;
    QStringList answers;
    // The first round fills answers[0] with the lone save, the second answers[1] with the queued
    // one.
    for (const bool alone : {true, false}) {
        // Run by hand so that both rounds start from a new location holding just A and B;
        // otherwise the second round would meet the rows stored by the first.
        cleanup();
        init();
        m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('A', '甲'), ('B', '乙')"));
        if (QTest::currentTestFailed())
            return;
        SaveBatcher batcher(m_path, {});
        std::vector<std::unique_ptr<Saver>> savers;
        if (alone) {
            savers.push_back(std::make_unique<Saver>(batcher, kCustomers, delta, maxErrors));
            savers.back()->thread.join();
            // Nothing else was handed in, so the save has to take the path for lone saves. Without
            // this check the two rounds might compare the same path.
            QCOMPARE(batcher.writtenAlone(), std::size_t(1));
        } else {
            // Z is company for the save under test, which comes last so that savers.back() finds
            // it in both rounds.
            queueBehindHeldKeys(batcher, savers, [&] {
                savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("Z")), 0));
                savers.push_back(std::make_unique<Saver>(batcher, kCustomers, delta, maxErrors));
            });
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(batcher.writtenAlone(), std::size_t(1)); // only the leading save
            // Z must be stored even in the rows where its neighbour in the batch is refused or
            // fails.
            QCOMPARE(answerText(*savers[0]), QStringLiteral("committed=true errors=0 []"));
            // Takes the companion's row away, so both rounds can be compared with the same stored
            // list.
            m_db->execute(QStringLiteral("delete from kh where khid = 'Z'"));
        }
        const QString got = answerText(*savers.back());
        QVERIFY2(got.startsWith(answer), qPrintable(got));
        QCOMPARE(customers(QStringLiteral("khid || '/' || khname")), stored);
        answers.append(got);
    }
    // Compares the full texts, so a failure must be worded alike on both paths, not just start
    // alike.
    QCOMPARE(answers[1], answers[0]);
}

// Puts a good save, one over its error limit, one that cannot be written at all and one with
// reordered fields behind the same leading saves, then checks that none of them affects the
// others.
void tst_SaveBatcher::savesOfOneBatchStandAlone()
{
    m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('TAKEN', '已有')"));
    SaveBatcher batcher(m_path, {});
    std::vector<std::unique_ptr<Saver>> savers;
    queueBehindHeldKeys(batcher, savers, [&] {
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("A")), 0));
        // A taken key with no failure allowed: not committed, nothing of it stays.
        Delta twoRows = customerInsert(QStringLiteral("B"));
        // The first row, B, could be stored, but the second meets the existing TAKEN. With a limit
        // of 0 the save is not committed, the error names id 2, and B must be missing at the end.
        twoRows.changes.append(DeltaChange{2, DeltaChange::Kind::Insert, {}, {QStringLiteral("TAKEN"), QStringLiteral("重复")}, {}});
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, twoRows, 0));
        // A field the table lacks: refused as a whole.
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers,
                                                 customerInsert(QStringLiteral("C"), {QStringLiteral("khid"), QStringLiteral("nosuch")}), 0));
        // The same table with its fields in another order than the first save's.
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers,
                                                 customerInsert(QStringLiteral("D"), {QStringLiteral("khname"), QStringLiteral("khid")}), 0));
    });
    if (QTest::currentTestFailed())
        return;
    // Same order as the savers were handed in above.
    const Saver &a = *savers[0], &b = *savers[1], &c = *savers[2], &d = *savers[3];
    QVERIFY2(a.failure.isEmpty() && a.result.committed, qPrintable(a.failure));
    QVERIFY(b.failure.isEmpty());
    QCOMPARE(b.result.committed, false);
    QCOMPARE(b.result.errorCount, 1);
    QCOMPARE(b.result.errors.first().id, 2);
    QVERIFY2(c.failure.contains(QStringLiteral("nosuch")), qPrintable(c.failure));
    QVERIFY2(d.failure.isEmpty() && d.result.committed, qPrintable(d.failure));
    // B and C left nothing behind. D has its key and name in the right columns although its fields
    // came in reverse, so values are not written by the field order of an earlier save.
    QCOMPARE(customers(QStringLiteral("khid || '/' || khname")),
             (QStringList{QStringLiteral("A/客户 A"), QStringLiteral("D/客户 D"), QStringLiteral("TAKEN/已有")}));
}

void tst_SaveBatcher::batchEndedByTheDatabaseStoresNothing()
{
    // A trigger that ends the whole transaction, as a full disk, an interrupted write
    // or a lost link to the database server would.
    if (m_location->isPostgres()) {
        // The trigger ends its own database session, so the connection is lost in the middle of
        // the batch. The function is created by the administrator with security definer and so
        // runs with the administrator's rights, not the writer's.
        PgCluster::shared().adminExec(
            QStringLiteral("create function poison() returns trigger language plpgsql security definer as $$ "
                           "begin if new.khid = 'POISON' then perform pg_terminate_backend(pg_backend_pid()); end if; "
                           "return new; end $$; "
                           "create trigger poison before insert on kh for each row execute function poison()"),
            PgCluster::databaseName(m_path));
    } else {
        // In SQLite raise(rollback, ...) undoes the whole transaction, not just the failing
        // statement.
        m_db->execute(QStringLiteral("create trigger poison before insert on kh when new.khid = 'POISON' "
                                     "begin select raise(rollback, 'poisoned'); end"));
    }
    SaveBatcher batcher(m_path, {});
    std::vector<std::unique_ptr<Saver>> savers;
    // A limit of -1 tolerates any refused record, so a save that fails here does so because its
    // transaction was lost, not because of its limit.
    queueBehindHeldKeys(batcher, savers, [&] {
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("A")), -1));
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("POISON")), -1));
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("C")), -1));
    });
    if (QTest::currentTestFailed())
        return;
    // The save that ended the batch gets the database's own error. The others are told that
    // another save committed with them failed, which shows that the three really shared a batch.
    const QString &poisoned = savers[1]->failure;
    QVERIFY2(!poisoned.isEmpty() && !poisoned.contains(QStringLiteral("同批提交的另一次保存出错")), qPrintable(poisoned));
    for (int i : {0, 2})
        QVERIFY2(savers[i]->failure.contains(QStringLiteral("同批提交的另一次保存出错")), qPrintable(savers[i]->failure));
    // Not even A stays, though its own changes were good. The leading rows are left out of this
    // list by customers().
    QCOMPARE(customers(), QStringList{});

    // The batcher goes on, and the write lock is free for others.
    QVERIFY(batcher.apply(kCustomers, customerInsert(QStringLiteral("E")), 0).committed);
    m_db->begin();
    m_db->rollback();
    // The later save E is the only customer stored, so nothing of the failed batch was written
    // afterwards.
    QCOMPARE(customers(), QStringList{QStringLiteral("E")});
}

void tst_SaveBatcher::stoppingStoresNothingMore()
{
    SaveBatcher batcher(m_path, {});
    // A save finished before the stop shows that the batcher works, and its row must outlast the
    // stop.
    QVERIFY(batcher.apply(kCustomers, customerInsert(QStringLiteral("BEFORE")), 0).committed);
    // Saves waiting behind keys (and the write lock) held elsewhere when the server
    // stops are not written: one written alone, the other by a writer.
    m_db->begin();
    // Holds both keys uncommitted, so neither save can finish before stop() is called.
    m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('Q1', '占位'), ('Q2', '占位')"));
    std::vector<std::unique_ptr<Saver>> savers;
    for (const char *khid : {"Q1", "Q2"}) {
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QString::fromLatin1(khid)), 0));
        // Waiting for each save to be counted fixes their order: Q1 is in before Q2 is handed
        // over.
        QVERIFY(waitUntil([&] { return batcher.pending() == savers.size(); }));
    }
    // Stops while the keys are still held. After a rollback first, the saves could get their keys
    // and be stored. It also means that stop() has to return although the writers are blocked by
    // this very transaction.
    batcher.stop();
    m_db->rollback();
    for (auto &saver : savers) {
        saver->thread.join();
        // Both saves are answered with the message that the server is stopping, so no caller is
        // left waiting.
        QVERIFY2(saver->failure.contains(QStringLiteral("服务器正在停止")), qPrintable(saver->failure));
    }
    // A save handed in after the stop is refused with an error as well, rather than queued for a
    // writer that will not come.
    QVERIFY_THROWS_EXCEPTION(AppError, batcher.apply(kCustomers, customerInsert(QStringLiteral("AFTER")), 0));
    // Q1 and Q2 are missing twice over: the placeholder rows were rolled back and the waiting
    // saves were never written.
    QCOMPARE(customers(), QStringList{QStringLiteral("BEFORE")});
    m_db->begin(); // the lock was given back
    m_db->rollback();
}

QTEST_GUILESS_MAIN(tst_SaveBatcher)
#include "tst_savebatcher.moc"
