// summary_query: the customer sales summary over 5,000,000 invoice lines
// (SALE_BENCH_SUMMARY_LINES sets another size), from OK in the query dialog until the
// result window has painted its first rows with the totals below them, against
// stepping through the same GROUP BY in-process with the SQLite C API (budget 1.5).
// Then the time to scroll through every group, which must match the in-process rows.
#include "ReportBenchSupport.h"

#include "DBGrid.h"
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
        QElapsedTimer scroll;
        scroll.start();
        while (model->canFetchMore({}))
            model->fetchMore({});
        const double scrollSeconds = scroll.nsecsElapsed() / 1e9;
        if (model->rowCount() != sqliteRows) {
            std::printf("the result window shows %d rows at the end, SQLite found %lld\n", model->rowCount(), sqliteRows);
            return 1;
        }
        std::printf("%d lines: SQLite C API %.3f s  OK to first rows and totals shown %.3f s  (%d of %lld rows, best "
                    "of 3); the rest scrolled in %.3f s\n",
                    lines, sqliteSeconds, clientSeconds, shown, sqliteRows, scrollSeconds);
        bench::result("summary_query", clientSeconds / sqliteSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("summary_query failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
