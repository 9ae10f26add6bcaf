// list_query: the sales-order list of about 200,000 lines with every condition
// empty, from OK in the query dialog until the result window has painted its first
// rows (totals query, list fetch over loopback, window), against stepping through
// the same SELECT in-process with the SQLite C API. Then the paint time of the
// result grid's cells while scrolling, with and without the row shading.
#include "ReportBenchSupport.h"

#include "DBGrid.h"
#include "RowShading.h"
#include "TFrmxsdresult.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>

namespace {
constexpr int kLines = 200000;
const QDate kFrom(2023, 1, 1);
const QDate kTo(2025, 12, 31);

// Microseconds per 1,000 painted cells over `pages` pages of scrolling.
double paintMicrosPer1000Cells(DBGrid *grid, int pages)
{
    QImage target(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    const int rowsPerPage = std::max(1, grid->viewport()->height() / std::max(1, grid->rowHeight(0)));
    const int columnsShown = grid->columnAt(grid->viewport()->width() - 1) < 0
                                 ? grid->model()->columnCount()
                                 : grid->columnAt(grid->viewport()->width() - 1) + 1;
    QElapsedTimer timer;
    qint64 cells = 0;
    qint64 nanos = 0;
    for (int page = 0; page < pages; ++page) {
        grid->verticalScrollBar()->setValue(page * rowsPerPage);
        QApplication::processEvents();
        timer.start();
        grid->viewport()->render(&target);
        nanos += timer.nsecsElapsed();
        cells += qint64(rowsPerPage) * columnsShown;
    }
    return nanos / 1e3 / (cells / 1000.0);
}
} // namespace

BENCHMARK(listQuery, "list_query")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("client_rows"), kLines);
        clientbench::ServerThread server(path);
        reportbench::ClientWindows windows(server);

        const QByteArray sql = QByteArrayLiteral("select * from xsdview where xsdid<> ' ' and rq>=? and rq<=?");
        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] {
            sqliteRows = reportbench::stepThrough(path, sql, "2023-01-01", "2025-12-31");
        });

        int shown = 0;
        const double clientSeconds = reportbench::okToRowsShown(Frmxsdquery, Frmxsdresult, kFrom, kTo, shown);
        if (!Frmxsdresult || shown != sqliteRows) {
            std::printf("the result window shows %d rows, SQLite found %lld\n", shown, sqliteRows);
            return 1;
        }
        std::printf("SQLite C API: %.3f s  OK to first rows shown: %.3f s  (%d lines, best of 3)\n", sqliteSeconds,
                    clientSeconds, shown);

        DBGrid *grid = Frmxsdresult->DBGrid1;
        const double shaded = paintMicrosPer1000Cells(grid, 200);
        grid->setDrawColumnCell({});
        const double plain = paintMicrosPer1000Cells(grid, 200);
        RowShading::install(grid);
        std::printf("grid paint while scrolling: %.0f us per 1,000 cells shaded, %.0f us plain (200 pages)\n",
                    shaded, plain);
        bench::result("list_query", clientSeconds / sqliteSeconds, 2.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("list_query failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
