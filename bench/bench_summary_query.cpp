// summary_query: the customer sales summary over 5,000,000 invoice lines
// (SALE_BENCH_SUMMARY_LINES sets another size), from OK in the query dialog until the
// result window has painted its first rows with the totals below them, against
// stepping through the same GROUP BY in-process with the SQLite C API (budget 1.5).
// Then the time of the next packet of groups: its bound applies to the lines before
// they are grouped, so it groups only the lines of the groups from there on (it
// still reads every matching line to test it).
#include "ReportBenchSupport.h"

#include "DBGrid.h"
#include "ResultFetch.h"
#include "TFrmkhhzresult.h"

#include <QElapsedTimer>
#include <QLabel>
#include <cstdio>

namespace {
int lineCount()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("SALE_BENCH_SUMMARY_LINES", &ok);
    return ok && configured > 0 ? configured : 5000000;
}
} // namespace

BENCHMARK(summaryQuery, "summary_query")
{
    try {
        const int lines = lineCount();
        const QString path = clientbench::demoDatabase(QStringLiteral("report_lines"), lines);
        clientbench::ServerThread server(path);
        reportbench::ClientWindows windows(server);

        const QByteArray sql = QByteArrayLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je "
                                                 "from xsdview where rq>=? and rq<=? group by khname,chname");
        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] {
            sqliteRows = reportbench::stepThrough(path, sql, "2000-01-01", "2099-12-31");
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
            std::printf("the result window shows %d rows at first, SQLite found %lld\n", shown, sqliteRows);
            return 1;
        }
        QElapsedTimer next;
        next.start();
        const bool more = model->canFetchMore({});
        if (more)
            model->fetchMore({});
        const double nextSeconds = next.nsecsElapsed() / 1e9;
        std::printf("%d lines: SQLite C API %.3f s  OK to first rows and totals shown %.3f s  (%d of %lld groups, best "
                    "of 3)\n",
                    lines, sqliteSeconds, clientSeconds, shown, sqliteRows);
        if (more)
            std::printf("the next packet of groups: %.3f s, %d rows held now\n", nextSeconds, model->rowCount());
        bench::result("summary_query", clientSeconds / sqliteSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("summary_query failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
