// goods_summary and salesperson_summary: the goods and the salesperson sales
// summaries over about 250,000 lines, from OK in the query dialog until the result
// window has painted its rows, against stepping through the same GROUP BY in-process
// with the SQLite C API.
#include "ReportBenchSupport.h"

#include "DBGrid.h"
#include "TFrmchhzresult.h"
#include "TFrmywyhzresult.h"

#include <cstdio>

namespace {
// The number of sales lines in the database, not of rows shown: the queries group these lines, so
// the result windows hold far fewer.
constexpr int kLines = 250000;

// The window pointers are taken by reference, so the check after the timing sees their current
// values and not copies made before the dialog ran.
template <class Dialog, class Result>
int summaryBench(const char *name, Dialog *&dialog, Result *&result, const QByteArray &sql)
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("summary_rows"), kLines);
        clientbench::ServerThread server(path);
        // Declared after the server, so it is destroyed before it and the windows do not outlive
        // the server they talk to.
        reportbench::ClientWindows windows(server);

        // The dates given here as text and below as QDate must name the same range, or the two row
        // counts compared afterwards would differ.
        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] {
            sqliteRows = reportbench::stepThrough(path, sql, "2023-01-01", "2025-12-31");
        });
        int shown = 0;
        const double clientSeconds =
            reportbench::okToRowsShown(dialog, result, QDate(2023, 1, 1), QDate(2025, 12, 31), shown);
        // A missing result window fails the benchmark before its row count is considered.
        if (!result || shown != sqliteRows) {
            std::printf("the result window shows %d rows, SQLite found %lld\n", shown, sqliteRows);
            return 1;
        }
        std::printf("SQLite C API: %.3f s  OK to rows shown: %.3f s  (%d rows, best of 3)\n", sqliteSeconds,
                    clientSeconds, shown);
        bench::result(name, clientSeconds / sqliteSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("%s failed: %s\n", name, qPrintable(e.message()));
        return 1;
    }
}
} // namespace

// The two placeholders take the first and the last day, both included. An xsdid with three lines
// of the same goods adds one to fps, but all three lines to sl and je.
BENCHMARK(goodsSummary, "goods_summary")
{
    return summaryBench("goods_summary", Frmchhzquery, Frmchhzresult,
                        QByteArrayLiteral("select chid, chname, ggxh, jldw, sum(quantity1) as sl, sum(money1) as je, "
                                          "count(distinct xsdid) as fps from xsdview where rq>=? and rq<=? "
                                          "group by chid, chname, ggxh, jldw order by chid"));
}

BENCHMARK(salespersonSummary, "salesperson_summary")
{
    // Here the groups are salespeople, and the distinct counts are taken within each: a khid with
    // several xsdid values under one ywyid adds one to khs.
    return summaryBench("salesperson_summary", Frmywyhzquery, Frmywyhzresult,
                        QByteArrayLiteral("select ywyid, ywyname, count(distinct xsdid) as fps, count(distinct khid) "
                                          "as khs, sum(quantity1) as sl, sum(money1) as je from xsdview where rq>=? "
                                          "and rq<=? group by ywyid, ywyname order by ywyid"));
}
