// verify_history: walking the change history's hash chain (what Brontide
// --verify-history does) over a history of SALE_BENCH_HISTORY_ENTRIES entries
// (default 1,000,000), timed at a hundredth, a tenth and all of it. The history is
// real: customers and salespersons inserted through the server's own database layer,
// in turn, so that each row is an entry of its own (consecutive rows of one table
// share an entry), and the chain is built as in service.
// Prints the entries per second at each size; the ratio is the cost per entry at the
// full size against a hundredth, which a walk that stays linear keeps near 1.
#include "Bench.h"
#include "Database.h"
#include "Error.h"
#include "HistoryChain.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr qint64 kBatch = 50000; // rows per transaction while building

qint64 historySize()
{
    bool ok = false;
    const qint64 configured = qEnvironmentVariable("SALE_BENCH_HISTORY_ENTRIES").toLongLong(&ok);
    return ok && configured >= 100 ? configured : 1000000;
}

qint64 entries(Database &db)
{
    auto count = db.prepare(QStringLiteral("select count(*) from brontide_history"));
    return count->next() ? count->int64(0) : 0;
}

// Adds a customer and a salesperson in turn until the history holds `target` entries:
// each row breaks the run of the other table, so each is an entry of its own.
void growHistory(Database &db, qint64 target)
{
    auto customer = db.prepare(QStringLiteral("insert into kh (khid, khname, tel, address) "
                                              "values ('K' || :i, '客户' || :i, '010-' || :i, '北京市海淀区' || :i || '号')"));
    auto salesperson = db.prepare(QStringLiteral("insert into ywy (ywyid, ywyname, tel) "
                                                 "values ('Y' || :i, '业务员' || :i, '010-' || :i)"));
    for (qint64 have = entries(db); have < target;) {
        const qint64 to = std::min(target, have + kBatch);
        Transaction transaction(db);
        for (qint64 i = have + 1; i <= to; ++i) {
            Statement &insert = i % 2 ? *customer : *salesperson;
            insert.bind({{QStringLiteral("i"), i}});
            while (insert.next()) {
            }
            insert.reset();
        }
        transaction.commit();
        have = to;
    }
}

} // namespace

BENCHMARK(verifyHistory, "verify_history")
{
    try {
        const qint64 total = historySize();
        auto db = Database::open(QDir(bench::scratchDir()).filePath(QStringLiteral("history.db")));
        db->setChangeAuthor(QStringLiteral("张三"), QStringLiteral("127.0.0.1"));
        double firstPerEntry = 0;
        double lastPerEntry = 0;
        for (const qint64 size : {total / 100, total / 10, total}) {
            QElapsedTimer building;
            building.start();
            growHistory(*db, size);
            const double buildSeconds = building.nsecsElapsed() / 1e9;
            history::Verification result;
            const double seconds = bench::bestSeconds(size < total ? 3 : 2, [&] { result = history::verify(*db); });
            if (!result.intact || result.entries != size) {
                std::printf("verify_history: %lld entries read, intact %d: %s\n", result.entries, int(result.intact),
                            qPrintable(result.problem));
                return 1;
            }
            const double perEntry = seconds / double(size);
            if (firstPerEntry == 0)
                firstPerEntry = perEntry;
            lastPerEntry = perEntry;
            std::printf("%9lld entries: verified in %.3f s, %.0f entries/s, %.2f us each (grown to this size in %.1f s)\n",
                        size, seconds, size / seconds, perEntry * 1e6, buildSeconds);
            std::fflush(stdout);
        }
        bench::result("verify_history", lastPerEntry / firstPerEntry, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("verify_history failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
