// summary_query: the customer sales summary over about 250,000 lines, from OK in
// the query dialog until the result window has painted its rows, against stepping
// through the same GROUP BY in-process with the SQLite C API.
#include "ReportBenchSupport.h"

#include "DBGrid.h"
#include "TFrmkhhzresult.h"

#include <cstdio>

namespace {
constexpr int kLines = 250000;
}

BENCHMARK(summaryQuery, "summary_query")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("summary_rows"), kLines);
        clientbench::ServerThread server(path);
        reportbench::ClientWindows windows(server);

        const QByteArray sql = QByteArrayLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je "
                                                 "from xsdview where rq>=? and rq<=? group by khname,chname");
        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] {
            sqliteRows = reportbench::stepThrough(path, sql, "2023-01-01", "2025-12-31");
        });

        int shown = 0;
        const double clientSeconds =
            reportbench::okToRowsShown(Frmkhhzquery, Frmkhhzresult, QDate(2023, 1, 1), QDate(2025, 12, 31), shown);
        if (!Frmkhhzresult || shown != sqliteRows) {
            std::printf("the result window shows %d rows, SQLite found %lld\n", shown, sqliteRows);
            return 1;
        }
        std::printf("SQLite C API: %.3f s  OK to rows shown: %.3f s  (%d rows, best of 3)\n", sqliteSeconds,
                    clientSeconds, shown);
        bench::result("summary_query", clientSeconds / sqliteSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("summary_query failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
