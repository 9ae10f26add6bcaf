// Saves of many connections written by one connection and committed together: each
// save stands alone inside a batch, a batch the database ends stores nothing and
// answers every save of it with an error, and many savers at once are all stored once.
#include "Database.h"
#include "Delta.h"
#include "Error.h"
#include "SaveBatcher.h"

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
const ApplyTarget kCustomers{.provider = QStringLiteral("DataSetProviderkh"), .table = QStringLiteral("kh")};
const ApplyTarget kInvoiceTarget{.provider = QStringLiteral("DataSetProviderxsdtb"),
                                 .table = QStringLiteral("xsdtb"),
                                 .lines = {QStringLiteral("ADOQueryxsdzb"), QStringLiteral("xsdzb"), QStringLiteral("xsdid")},
                                 .cascadeDeletes = true,
                                 .cascadeUpdates = true};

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
    ApplyResult result;
    QString failure;
    std::thread thread;

    Saver(SaveBatcher &batcher, const ApplyTarget &target, Delta delta, int maxErrors)
        : thread([this, &batcher, &target, delta = std::move(delta), maxErrors] {
              try {
                  result = batcher.apply(target, delta, maxErrors);
              } catch (const AppError &e) {
                  failure = e.message();
              }
          })
    {
    }
    ~Saver()
    {
        if (thread.joinable())
            thread.join();
    }
};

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
    void init();
    void cleanup();
    void manySaversEachStoredOnce();
    void savesOfOneBatchStandAlone();
    void batchEndedByTheDatabaseStoresNothing();
    void stoppingStoresNothingMore();

private:
    // Holds the write lock from a connection of the test while the saves are handed
    // in: a writer takes its batch only once it holds the lock, so all of them queue
    // up and then go into one batch together.
    void queueBehindHeldLock(SaveBatcher &batcher, std::vector<std::unique_ptr<Saver>> &savers,
                             const std::function<void()> &handIn);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    std::unique_ptr<Database> m_db;
};

void tst_SaveBatcher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("sale.db"));
    m_db = Database::open(m_path);
}

void tst_SaveBatcher::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

void tst_SaveBatcher::queueBehindHeldLock(SaveBatcher &batcher, std::vector<std::unique_ptr<Saver>> &savers,
                                          const std::function<void()> &handIn)
{
    m_db->begin();
    handIn();
    QVERIFY(waitUntil([&] { return batcher.waiting() == savers.size(); }));
    m_db->rollback();
    for (auto &saver : savers)
        saver->thread.join();
}

void tst_SaveBatcher::manySaversEachStoredOnce()
{
    constexpr int kSavers = 16, kInvoices = 10, kLines = 3;
    // The customer and goods the invoices name: the database refuses codes it does not hold.
    m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('K1', '客户')"));
    m_db->execute(QStringLiteral("insert into chfl (chflid, chflname) values ('01', '类'), ('01-001', '小类')"));
    for (int g = 0; g < kLines; ++g)
        m_db->execute(QStringLiteral("insert into ch (chid, chflid) values ('G%1', '01-001')").arg(g));
    SaveBatcher batcher(m_path, {});
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int s = 0; s < kSavers; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < kInvoices; ++i) {
                try {
                    const Delta delta = invoiceInsert(QStringLiteral("S%1-%2").arg(s).arg(i), kLines);
                    const ApplyResult result = batcher.apply(kInvoiceTarget, delta, 0);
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
    QCOMPARE(batcher.pending(), std::size_t(0));
    QCOMPARE(column(*m_db, QStringLiteral("select count(*) from xsdtb")), QStringList{QString::number(kSavers * kInvoices)});
    QCOMPARE(column(*m_db, QStringLiteral("select count(distinct xsdid) from xsdtb")),
             QStringList{QString::number(kSavers * kInvoices)});
    QCOMPARE(column(*m_db, QStringLiteral("select count(*) from (select xsdid from xsdzb group by xsdid having count(*) = 3)")),
             QStringList{QString::number(kSavers * kInvoices)});
}

void tst_SaveBatcher::savesOfOneBatchStandAlone()
{
    m_db->execute(QStringLiteral("insert into kh (khid, khname) values ('TAKEN', '已有')"));
    SaveBatcher batcher(m_path, {});
    std::vector<std::unique_ptr<Saver>> savers;
    queueBehindHeldLock(batcher, savers, [&] {
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("A")), 0));
        // A taken key with no failure allowed: not committed, nothing of it stays.
        Delta twoRows = customerInsert(QStringLiteral("B"));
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
    const Saver &a = *savers[0], &b = *savers[1], &c = *savers[2], &d = *savers[3];
    QVERIFY2(a.failure.isEmpty() && a.result.committed, qPrintable(a.failure));
    QVERIFY(b.failure.isEmpty());
    QCOMPARE(b.result.committed, false);
    QCOMPARE(b.result.errorCount, 1);
    QCOMPARE(b.result.errors.first().id, 2);
    QVERIFY2(c.failure.contains(QStringLiteral("nosuch")), qPrintable(c.failure));
    QVERIFY2(d.failure.isEmpty() && d.result.committed, qPrintable(d.failure));
    QCOMPARE(column(*m_db, QStringLiteral("select khid || '/' || khname from kh order by khid")),
             (QStringList{QStringLiteral("A/客户 A"), QStringLiteral("D/客户 D"), QStringLiteral("TAKEN/已有")}));
}

void tst_SaveBatcher::batchEndedByTheDatabaseStoresNothing()
{
    // A trigger that ends the whole transaction, as a full disk or an interrupted
    // write would.
    m_db->execute(QStringLiteral("create trigger poison before insert on kh when new.khid = 'POISON' "
                                 "begin select raise(rollback, 'poisoned'); end"));
    SaveBatcher batcher(m_path, {});
    std::vector<std::unique_ptr<Saver>> savers;
    queueBehindHeldLock(batcher, savers, [&] {
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("A")), -1));
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("POISON")), -1));
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QStringLiteral("C")), -1));
    });
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(savers[1]->failure.contains(QStringLiteral("poisoned")), qPrintable(savers[1]->failure));
    for (int i : {0, 2})
        QVERIFY2(savers[i]->failure.contains(QStringLiteral("同批提交的另一次保存出错")), qPrintable(savers[i]->failure));
    QCOMPARE(column(*m_db, QStringLiteral("select khid from kh order by khid")), QStringList{});

    // The batcher goes on, and the write lock is free for others.
    QVERIFY(batcher.apply(kCustomers, customerInsert(QStringLiteral("E")), 0).committed);
    m_db->begin();
    m_db->rollback();
    QCOMPARE(column(*m_db, QStringLiteral("select khid from kh order by khid")), QStringList{QStringLiteral("E")});
}

void tst_SaveBatcher::stoppingStoresNothingMore()
{
    SaveBatcher batcher(m_path, {});
    QVERIFY(batcher.apply(kCustomers, customerInsert(QStringLiteral("BEFORE")), 0).committed);
    // Saves queued behind a held lock when the server stops are not written.
    m_db->begin();
    std::vector<std::unique_ptr<Saver>> savers;
    for (const char *khid : {"Q1", "Q2"})
        savers.push_back(std::make_unique<Saver>(batcher, kCustomers, customerInsert(QString::fromLatin1(khid)), 0));
    QVERIFY(waitUntil([&] { return batcher.waiting() == 2; }));
    batcher.stop();
    m_db->rollback();
    for (auto &saver : savers) {
        saver->thread.join();
        QVERIFY2(saver->failure.contains(QStringLiteral("服务器正在停止")), qPrintable(saver->failure));
    }
    QVERIFY_THROWS_EXCEPTION(AppError, batcher.apply(kCustomers, customerInsert(QStringLiteral("AFTER")), 0));
    QCOMPARE(column(*m_db, QStringLiteral("select khid from kh order by khid")), QStringList{QStringLiteral("BEFORE")});
    m_db->begin(); // the lock was given back
    m_db->rollback();
}

QTEST_GUILESS_MAIN(tst_SaveBatcher)
#include "tst_savebatcher.moc"
