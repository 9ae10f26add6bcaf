// summary_query: the customer sales summary over 5,000,000 invoice lines
// (SALE_BENCH_SUMMARY_LINES sets another size), from OK in the query dialog until the
// result window has painted its first rows with the totals below them, against
// stepping through the same GROUP BY in-process with the SQLite C API (budget 1.5);
// summary_query_pg: the same on PostgreSQL over 1,000,000 lines
// (SALE_BENCH_SUMMARY_LINES_PG), against libpq.
// Then the time of the next packet of groups: its bound applies to the lines before
// they are grouped, so it groups only the lines of the groups from there on (it still
// reads every matching line to test it); and of "Last", which has no bound yet and
// groups every line.
#include "ReportBackends.h"

#include "DBGrid.h"
#include "ResultFetch.h"
#include "TFrmkhhzresult.h"

#include <QElapsedTimer>
#include <QLabel>
#include <cstdio>

namespace {
int run(reportbench::Backend backend, const char *name)
{
    using reportbench::Backend;
    try {
        const int lines = backend == Backend::Sqlite ? reportbench::linesFrom("SALE_BENCH_SUMMARY_LINES", 5000000)
                                                     : reportbench::linesFrom("SALE_BENCH_SUMMARY_LINES_PG", 1000000);
        const QString path = reportbench::linesDatabase(backend, lines);
        clientbench::ServerThread server(path);
        reportbench::ClientWindows windows(server);

        const QByteArray sql = QByteArrayLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je "
                                                 "from xsdview where rq>=? and rq<=? group by khname,chname");
        reportbench::Baseline baseline(backend, path);
        qint64 sqliteRows = 0;
        const QByteArray pgSql = QByteArrayLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je "
                                                   "from xsdview where rq>=$1 and rq<=$2 group by khname,chname");
        const double sqliteSeconds = bench::bestSeconds(3, [&] {
            sqliteRows = baseline.step(sql, pgSql, "2000-01-01", "2099-12-31");
        });

        int shown = 0;
        const double clientSeconds =
            reportbench::okToRowsShown(Frmkhhzquery, Frmkhhzresult, QDate(2000, 1, 1), QDate(2099, 12, 31), shown);
        if (!Frmkhhzresult || shown == 0 || Frmkhhzresult->Label2->text().isEmpty()) {
            std::printf("the result window shows no rows or no totals\n");
            return 1;
        }
        QAbstractItemModel *model = Frmkhhzresult->DBGrid1->model();
        if (shown != std::min<qint64>(sqliteRows, ResultFetch::summaryPacketRows())) {
            std::printf("the result window shows %d rows at first, the baseline found %lld\n", shown, sqliteRows);
            return 1;
        }
        QElapsedTimer next;
        next.start();
        const bool more = model->canFetchMore({});
        if (more)
            model->fetchMore({});
        const double nextSeconds = next.nsecsElapsed() / 1e9;
        std::printf("%d lines: %s in-process %.3f s  OK to first rows and totals shown %.3f s  (%d of %lld groups, best "
                    "of 3)\n",
                    lines, backend == Backend::Sqlite ? "SQLite C API" : "libpq", sqliteSeconds, clientSeconds, shown,
                    sqliteRows);
        if (more)
            std::printf("the next packet of groups: %.3f s, %d rows held now\n", nextSeconds, model->rowCount());
        // "Last" (the navigator's button) reads the final packet from the end. It has no
        // bound yet to apply to the lines, so it groups every line, as the first does.
        QElapsedTimer last;
        last.start();
        dm->ClientDataSethz->last();
        if (more)
            std::printf("the last packet of groups (\"Last\"): %.3f s, %d rows held now\n", last.nsecsElapsed() / 1e9,
                        model->rowCount());
        bench::result(name, clientSeconds / sqliteSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("%s failed: %s\n", name, qPrintable(e.message()));
        return 1;
    } catch (const std::exception &e) {
        std::printf("%s failed: %s\n", name, e.what());
        return 1;
    }
}
} // namespace

BENCHMARK(summaryQuery, "summary_query")
{
    return run(reportbench::Backend::Sqlite, "summary_query");
}

BENCHMARK(summaryQueryPg, "summary_query_pg")
{
    return run(reportbench::Backend::Postgres, "summary_query_pg");
}
