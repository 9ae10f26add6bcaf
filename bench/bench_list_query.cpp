// list_query: the sales-order list with every condition empty over 5,000,000 invoice
// lines (SALE_BENCH_LIST_LINES sets another size), served on SQLite over loopback;
// list_query_pg: the same on PostgreSQL over 1,000,000 lines (SALE_BENCH_LIST_LINES_PG),
// against stepping through the rows with libpq.
// It prints:
// - the time from OK in the query dialog until the result window has painted its
//   first rows (goal under 0.3 s), and until the totals below them show;
// - the peak growth of the client's resident memory while "导出CSV文件..." writes
//   every line to a file (goal under 128 MiB), read from the kernel's high-water mark;
// - scrolling the grid to the end (every packet through the grid's model) against
//   stepping through the same rows in the same order (by date) in-process with the SQLite C
//   API (libpq in one row at a time mode): the ratio, budget 1.5, is the RESULT line.
// Then the paint time of the result grid's cells while scrolling, with and without
// the row shading.
#include "ReportBackends.h"

#include "DBGrid.h"
#include "GridExport.h"
#include "GridReportMenu.h"
#include "RowShading.h"
#include "TFrmxsdresult.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>

namespace {
const QDate kFrom(2000, 1, 1);
const QDate kTo(2099, 12, 31);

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

// Notes when the result grid first paints after a click on OK.
class FirstPaint : public QObject {
public:
    QElapsedTimer clock;
    qint64 paintedNs = -1;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedNs < 0)
            paintedNs = clock.nsecsElapsed();
        return false;
    }
};

// The process's resident memory now and at its highest since the last reset, in kB.
qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int run(reportbench::Backend backend, const char *name)
{
    using reportbench::Backend;
    try {
        const int lines = backend == Backend::Sqlite ? reportbench::linesFrom("SALE_BENCH_LIST_LINES", 5000000)
                                                     : reportbench::linesFrom("SALE_BENCH_LIST_LINES_PG", 1000000);
        const QString path = reportbench::linesDatabase(backend, lines);
        clientbench::ServerThread server(path);
        reportbench::ClientWindows windows(server);

        // First rows and totals, best of three.
        double firstRows = 1e300, totalsShown = 1e300;
        for (int run = 0; run < 3; ++run) {
            reportbench::ClientWindows::closeChildren();
            Frmxsdquery->show();
            Frmxsdquery->dp1->setDate(kFrom);
            Frmxsdquery->dp2->setDate(kTo);
            QApplication::processEvents();
            FirstPaint first;
            // The window may be new: watch every grid viewport that paints.
            qApp->installEventFilter(&first);
            first.clock.start();
            Frmxsdquery->BitBtn1->click();
            const double total = first.clock.nsecsElapsed() / 1e9;
            qApp->removeEventFilter(&first);
            if (!Frmxsdresult || first.paintedNs < 0) {
                std::printf("the result window did not paint\n");
                return 1;
            }
            firstRows = std::min(firstRows, first.paintedNs / 1e9);
            totalsShown = std::min(totalsShown, total);
        }
        DBGrid *grid = Frmxsdresult->DBGrid1;
        QAbstractItemModel *model = grid->model();
        std::printf("%d lines: first rows painted after %.3f s (goal 0.3), totals shown after %.3f s; "
                    "%d rows held at first\n",
                    lines, firstRows, totalsShown, model->rowCount());

        // Export every line while the grid holds its first packet.
        const QString csvPath = QDir(bench::scratchDir()).filePath(QStringLiteral("list.csv"));
        const qint64 rssBefore = statusKb("VmRSS:");
        const bool peakReset = resetPeakRss();
        QElapsedTimer exportTimer;
        exportTimer.start();
        {
            GridExport::ScriptedSavePath answer(csvPath);
            GridReportMenu::exportCsv(grid, [] { return Frmxsdresult->report(); });
        }
        const double exportSeconds = exportTimer.nsecsElapsed() / 1e9;
        const qint64 peak = statusKb("VmHWM:");
        const qint64 csvBytes = QFileInfo(csvPath).size();
        QFile::remove(csvPath);
        std::printf("export to CSV: %.1f s, %.0f MB written; peak resident growth %.1f MiB (goal 128)%s\n",
                    exportSeconds, csvBytes / 1e6, (peak - rssBefore) / 1024.0,
                    peakReset ? "" : " (peak not reset: the figure is the process's whole peak)");

        // Scrolling to the end against the same rows stepped through in-process.
        const QByteArray sql = QByteArrayLiteral("select * from (select * from xsdview where xsdid<> ' ' and rq>=? and "
                                                 "rq<=?) order by rq");
        const QByteArray pgSql = QByteArrayLiteral("select * from (select * from xsdview where xsdid<> ' ' and rq>=$1 "
                                                   "and rq<=$2) rows order by rq");
        reportbench::Baseline baseline(backend, path);
        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(1, [&] {
            sqliteRows = baseline.step(sql, pgSql, "2000-01-01", "2099-12-31");
        });
        QElapsedTimer scrollTimer;
        scrollTimer.start();
        while (model->canFetchMore({}))
            model->fetchMore({});
        const double scrollSeconds = scrollTimer.nsecsElapsed() / 1e9;
        if (model->rowCount() != sqliteRows) {
            std::printf("the grid shows %d rows at the end, the baseline found %lld\n", model->rowCount(), sqliteRows);
            return 1;
        }
        std::printf("scrolling to the end: %.2f s through the grid, %.2f s stepping in-process (%lld rows)\n",
                    scrollSeconds, sqliteSeconds, sqliteRows);

        const double shaded = paintMicrosPer1000Cells(grid, 200);
        grid->setDrawColumnCell({});
        const double plain = paintMicrosPer1000Cells(grid, 200);
        RowShading::install(grid);
        std::printf("grid paint while scrolling: %.0f us per 1,000 cells shaded, %.0f us plain (200 pages)\n",
                    shaded, plain);
        bench::result(name, scrollSeconds / sqliteSeconds, 1.5);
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

BENCHMARK(listQuery, "list_query")
{
    return run(reportbench::Backend::Sqlite, "list_query");
}

BENCHMARK(listQueryPg, "list_query_pg")
{
    return run(reportbench::Backend::Postgres, "list_query_pg");
}
