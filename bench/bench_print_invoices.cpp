// print_invoices: 1,000 invoices of 5 lines each written into one PDF by
// `quenby-cli print-invoice`, as a separate process against a benchmark server;
// prints pages per second. Its ratio is the seconds per page against a budget of
// one tenth of a second per page.
#include "ClientBenchSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {
constexpr int kInvoices = 1000;
constexpr int kLinesEach = 5;

// A database holding exactly the printed invoices (numbers P0000..P0999).
QString invoiceDatabase()
{
    const QString path = QDir(bench::scratchDir()).filePath(QStringLiteral("print_invoices.db"));
    auto db = Database::open(path);
    // The command line client logs in as this operator, so the account must exist in the new
    // database.
    operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
    // One transaction for all 6,000 inserts; otherwise SQLite would commit each of them
    // separately.
    db->begin();
    for (int i = 0; i < kInvoices; ++i) {
        const QString number = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        db->execute(QStringLiteral("insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) values "
                                   "('%1','2025-07-01','K%2','华联超市第%2分店','Y01','王五','压测员',0)")
                        .arg(number)
                        .arg(i % 50));
        // The insert names no columns, so its eight values must follow the table's column order.
        // Line l = 2 gets goods C002, quantity 3, price 38.5 and money 115.5.
        for (int l = 0; l < kLinesEach; ++l)
            db->execute(QStringLiteral("insert into xsdzb values ('%1','C%2','可口可乐','500ml×24','箱',%3,%4,%5)")
                            .arg(number)
                            .arg(l, 3, 10, QLatin1Char('0'))
                            .arg(l + 1)
                            .arg(38.5)
                            .arg((l + 1) * 38.5));
    }
    db->commit();
    return path;
}
} // namespace

BENCHMARK(printInvoices, "print_invoices")
{
    try {
        const QString cli = QStringLiteral(QUENBY_CLI_PATH);
        if (!QFileInfo::exists(cli)) {
            std::printf("print_invoices needs quenby-cli at %s\n", qPrintable(cli));
            return 1;
        }
        clientbench::ServerThread server(invoiceDatabase());
        QStringList arguments{QStringLiteral("--server"), server.address(), QStringLiteral("--user"),
                              clientbench::kOperator, QStringLiteral("print-invoice")};
        // The same number format as in invoiceDatabase, so every number asked for exists.
        for (int i = 0; i < kInvoices; ++i)
            arguments << QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString pdf = QDir(bench::scratchDir()).filePath(QStringLiteral("invoices.pdf"));
        arguments << QStringLiteral("--pdf") << pdf;

        QString output;
        // Stays different from 0 until a run has ended, so only a real exit code can pass the
        // check below.
        int exitCode = -1;
        // Each run is a complete process, so its start, login and fetching count in the time per
        // page along with the PDF.
        const double seconds = bench::bestSeconds(3, [&] {
            QProcess process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The password goes through the environment and so does not appear among the
            // arguments.
            env.insert(QStringLiteral("QUENBY_PASSWORD"), clientbench::operatorPassword());
            process.setProcessEnvironment(env);
            process.start(cli, arguments);
            // Waits up to ten minutes, since the output and the exit code are read right after.
            process.waitForFinished(600000);
            exitCode = process.exitCode();
            output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        });
        // "1000 张发票，N 页：FILE"
        const int pages = output.section(QStringLiteral("，"), 1).section(QStringLiteral(" "), 0, 0).toInt();
        // The page count is the text between the full-width comma and the next space. Output of
        // another form gives 0, so it fails here like a bad exit code. Each invoice needs at least
        // one page, hence the lower bound.
        if (exitCode != 0 || pages < kInvoices) {
            std::printf("quenby-cli failed (%d): %s\n", exitCode, qPrintable(output));
            return 1;
        }
        std::printf("%d invoices of %d lines: %d pages, %.0f KiB, %.2f s (best of 3), %.0f pages/s\n", kInvoices,
                    kLinesEach, pages, QFileInfo(pdf).size() / 1024.0, seconds, pages / seconds);
        // For example, 1,000 pages in 50 s are 0.05 s per page, a ratio of 0.5.
        bench::result("print_invoices", (seconds / pages) / 0.1, 1.0);
        return 0;
    } catch (const AppError &e) {
        std::printf("print_invoices failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
