// open_invoice_window (SQLite) and open_invoice_window_pg (PostgreSQL), each with
// navigate_last: the sales invoice window on databases of several sizes (invoices of
// five lines on average, from the demo generator): the time until the first invoice
// shows and the client's heap growth, and the time of the navigator's "Last" from the
// first invoice. The sizes come from SALE_BENCH_INVOICE_SIZES (default
// 10000,100000,1000000); the figures of every size are printed with the ratio of the
// largest size to the smallest.
#include "InvoiceDatabases.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "TFrmkp.h"
#include "Tdm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

using invoicedbs::Backend;

struct Figures {
    int invoices = 0;
    double openSeconds = 0;
    qint64 heapGrowth = 0;
    double lastSeconds = 0;
};

Figures measure(Backend backend, int invoices)
{
    Figures f;
    f.invoices = invoices;
    const QString location = invoicedbs::invoicesOfSize(backend, invoices);
    clientbench::ServerThread server(location);
    SocketConnection connection;
    server.login(connection);
    Tdm data(&connection);
    // Once to warm the server's caches.
    {
        auto *warm = new TFrmkp;
        warm->close();
        delete warm;
    }
    malloc_trim(0);
    QString firstShown;
    f.openSeconds = bench::bestSeconds(3, [&] {
        const qint64 before = clientbench::heapInUse();
        auto *window = new TFrmkp;
        window->show();
        firstShown = window->DBEdit1->text();
        f.heapGrowth = clientbench::heapInUse() - before;
        window->close();
        delete window;
    });
    if (firstShown.isEmpty())
        throw AppError(QStringLiteral("no invoice shown on %1 invoices").arg(invoices));
    auto *window = new TFrmkp;
    window->show();
    QString lastShown;
    f.lastSeconds = 1e9;
    for (int run = 0; run < 3; ++run) {
        dm->ClientDataSetxsdtb->refresh(); // back on the first packet only
        QElapsedTimer timer;
        timer.start();
        dm->ClientDataSetxsdtb->last();
        lastShown = window->DBEdit1->text();
        f.lastSeconds = std::min(f.lastSeconds, timer.nsecsElapsed() / 1e9);
    }
    if (lastShown.isEmpty() || lastShown == firstShown)
        throw AppError(QStringLiteral("\"Last\" showed %1 on %2 invoices").arg(lastShown).arg(invoices));
    window->close();
    delete window;
    return f;
}

int run(Backend backend, const char *openName, const char *lastName)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("%s needs the widgets application\n", openName);
        return 1;
    }
    try {
        QList<Figures> all;
        for (int invoices : invoicedbs::sizes()) {
            all.append(measure(backend, invoices));
            const Figures &f = all.last();
            std::printf("%s %8d invoices: first invoice shown after %.3f s, client heap growth %.1f MiB, "
                        "\"Last\" from the first %.1f ms  (best of 3)\n",
                        invoicedbs::nameOf(backend), f.invoices, f.openSeconds, f.heapGrowth / 1048576.0, f.lastSeconds * 1000);
            std::fflush(stdout);
        }
        if (all.isEmpty())
            return 1;
        const Figures &small = all.first();
        const Figures &large = all.last();
        double worstLast = 0;
        for (const Figures &f : all)
            worstLast = std::max(worstLast, f.lastSeconds);
        std::printf("largest/smallest (%d/%d invoices): opening %.2f (budget 1.5), heap %.2f; "
                    "at the largest: opening %.3f s (goal 0.3), heap %.1f MiB (goal 64)\n",
                    large.invoices, small.invoices, large.openSeconds / small.openSeconds,
                    double(large.heapGrowth) / double(std::max<qint64>(1, small.heapGrowth)), large.openSeconds,
                    large.heapGrowth / 1048576.0);
        std::printf("%s: slowest %.1f ms (goal 50 at every size)\n", lastName, worstLast * 1000);
        bench::result(lastName, worstLast / 0.050, 1.0);
        bench::result(openName, large.openSeconds / small.openSeconds, 1.5);
        return 0;
    } catch (const std::exception &e) {
        std::printf("%s failed: %s\n", openName, e.what());
        return 1;
    }
}

} // namespace

BENCHMARK(openInvoiceWindow, "open_invoice_window")
{
    return run(Backend::Sqlite, "open_invoice_window", "navigate_last");
}

BENCHMARK(openInvoiceWindowPg, "open_invoice_window_pg")
{
    return run(Backend::Postgres, "open_invoice_window_pg", "navigate_last_pg");
}
