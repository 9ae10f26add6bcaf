// open_invoice_window and navigate_last: the sales invoice window on databases of
// several sizes (invoices of five lines on average, from the demo generator): the
// time until the first invoice shows and the client's heap growth, and the time of
// the navigator's "Last" from the first invoice. The sizes come from
// SALE_BENCH_INVOICE_SIZES (default 10000,100000,1000000); the figures of every size
// are printed with the ratio of the largest size to the smallest.
#include "InvoiceBenchSupport.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "TFrmkp.h"
#include "Tdm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

QList<int> sizes()
{
    QList<int> list;
    const QString configured = qEnvironmentVariable("SALE_BENCH_INVOICE_SIZES", QStringLiteral("10000,100000,1000000"));
    for (const QString &part : configured.split(u',', Qt::SkipEmptyParts))
        if (const int n = part.trimmed().toInt(); n > 0)
            list.append(n);
    return list;
}

// A database of exactly `invoices` demo invoices, built once per size and run.
QString invoicesOfSize(int invoices)
{
    const QString path = QDir(bench::scratchDir()).filePath(QStringLiteral("invoices_%1.db").arg(invoices));
    auto db = Database::open(path);
    operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
    auto statement = db->prepare(QStringLiteral("select count(*) from xsdtb"));
    statement->next();
    const qint64 stored = statement->int64(0);
    statement.reset();
    if (stored < invoices)
        generateDemo(*db, int(invoices - stored), QStringList{clientbench::kOperator});
    return path;
}

struct Figures {
    int invoices = 0;
    double openSeconds = 0;
    qint64 heapGrowth = 0;
    double lastSeconds = 0;
};

Figures measure(int invoices)
{
    Figures f;
    f.invoices = invoices;
    const QString path = invoicesOfSize(invoices);
    clientbench::ServerThread server(path);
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

} // namespace

BENCHMARK(openInvoiceWindow, "open_invoice_window")
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("open_invoice_window needs the widgets application\n");
        return 1;
    }
    try {
        QList<Figures> all;
        for (int invoices : sizes()) {
            all.append(measure(invoices));
            const Figures &f = all.last();
            std::printf("%8d invoices: first invoice shown after %.3f s, client heap growth %.1f MiB, "
                        "\"Last\" from the first %.1f ms  (best of 3)\n",
                        f.invoices, f.openSeconds, f.heapGrowth / 1048576.0, f.lastSeconds * 1000);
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
        std::printf("navigate_last: slowest %.1f ms (goal 50 at every size)\n", worstLast * 1000);
        bench::result("navigate_last", worstLast / 0.050, 1.0);
        bench::result("open_invoice_window", large.openSeconds / small.openSeconds, 1.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("open_invoice_window failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
