// open_200 (SQLite) and open_200_pg (PostgreSQL): 200 clients open the invoice window
// at once on the largest of SALE_BENCH_INVOICE_SIZES (default 1,000,000 invoices),
// against a Brontide process of its own. Each client is a thread with its own logged-in
// connection that does what the window does when it opens: the first packet of
// headers with their lines, then the current invoice's stored lines. (Two hundred
// windows cannot share one process: the windows share one data module.) Printed: the
// time until every client shows its first invoice (goal 2 s), the median and the
// slowest client, and the server's memory before and at its peak.
#include "InvoiceDatabases.h"

#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

using invoicedbs::Backend;

constexpr int kClients = 200;

// A memory figure of a process from /proc, in kB ("VmRSS", "VmHWM"); -1 when unknown.
qint64 processMemoryKb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

class ServerProcess {
public:
    explicit ServerProcess(const QString &location)
    {
        if (QByteArray(BRONTIDE_PATH).isEmpty())
            throw AppError(QStringLiteral("Brontide was not built"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(BRONTIDE_PATH),
                        {QStringLiteral("--database"), location, QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless"),
                         QStringLiteral("--skip-quick-check")});
        static const QRegularExpression serving(QStringLiteral("端口 (\\d+) 上提供服务"));
        QByteArray output;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000 && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(100);
            output += m_process.readAll();
            const QRegularExpressionMatch match = serving.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
                return;
            }
        }
        throw AppError(QStringLiteral("Brontide did not start: %1").arg(QString::fromUtf8(output)));
    }
    ~ServerProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

struct ClientRun {
    double seconds = 0; // from the common start until its first invoice shows
    QString shown;
    QString failure;
};

void openWindow(const QString &address, std::mutex &loginLock, std::atomic<int> &ready, std::atomic<bool> &go,
                const QElapsedTimer &wall, std::atomic<qint64> &start, ClientRun &run)
{
    try {
        SocketConnection connection;
        connection.setTimeoutMs(120000);
        {
            // One login at a time: each checks a password hash, which is not what is measured.
            std::lock_guard lock(loginLock);
            connection.setAddress(address);
            connection.open();
            connection.call(QStringLiteral("Login"), QVariantList{clientbench::kOperator, clientbench::operatorPassword()});
        }
        ClientDataSet headers;
        headers.setRemoteServer(&connection);
        headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
        headers.setPacketRecords(50);
        headers.setPacketKey(QStringLiteral("xsdid"));
        ClientDataSet lines;
        lines.setDataSetField(&headers, QStringLiteral("ADOQueryxsdzb"));
        ClientDataSet stored;
        stored.setRemoteServer(&connection);
        stored.setProviderName(QStringLiteral("DataSetProviderxsdzb2"));
        stored.setCommandText(QStringLiteral("select * from xsdzb where xsdid=:xsdid"));
        ++ready;
        while (!go.load())
            std::this_thread::yield();
        headers.open();
        lines.open();
        stored.setParam(QStringLiteral("xsdid"), headers.fieldByName(QStringLiteral("xsdid"))->asString());
        stored.open();
        headers.first();
        run.shown = headers.fieldByName(QStringLiteral("xsdid"))->asString();
        run.seconds = (wall.nsecsElapsed() - start.load()) / 1e9;
        if (lines.recordCount() == 0 || stored.recordCount() != lines.recordCount())
            run.failure = QStringLiteral("%1: %2 lines nested, %3 stored").arg(run.shown).arg(lines.recordCount()).arg(stored.recordCount());
    } catch (const std::exception &e) {
        run.failure = QString::fromStdString(e.what());
        ++ready;
    }
}

int run(Backend backend, const char *name)
{
    try {
        const int invoices = invoicedbs::sizes().isEmpty() ? 1000000 : invoicedbs::sizes().last();
        const QString location = invoicedbs::invoicesOfSize(backend, invoices);
        ServerProcess server(location);
        std::mutex loginLock;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<qint64> start{0};
        QElapsedTimer wall;
        wall.start();
        std::vector<ClientRun> runs(kClients);
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c)
            threads.emplace_back(openWindow, server.address(), std::ref(loginLock), std::ref(ready), std::ref(go),
                                 std::cref(wall), std::ref(start), std::ref(runs[c]));
        while (ready.load() < kClients)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 rssBefore = processMemoryKb(server.pid(), "VmRSS");
        start = wall.nsecsElapsed();
        go = true;
        for (std::thread &t : threads)
            t.join();
        const qint64 peak = processMemoryKb(server.pid(), "VmHWM");
        const qint64 rssAfter = processMemoryKb(server.pid(), "VmRSS");

        std::vector<double> seconds;
        int failed = 0;
        for (const ClientRun &r : runs) {
            if (!r.failure.isEmpty()) {
                if (++failed <= 3)
                    std::printf("a client failed: %s\n", qPrintable(r.failure));
                continue;
            }
            seconds.push_back(r.seconds);
        }
        const double slowest = bench::percentile(seconds, 1.0);
        std::printf("%s, %d invoices, %d clients at once: all shown after %.3f s (goal 2), median %.3f s; "
                    "%d failed\n",
                    invoicedbs::nameOf(backend), invoices, kClients, slowest, bench::percentile(seconds, 0.5), failed);
        std::printf("server memory: %.1f MiB resident with %d clients logged in, %.1f MiB after, peak %.1f MiB\n",
                    rssBefore / 1024.0, kClients, rssAfter / 1024.0, peak / 1024.0);
        bench::result(name, failed ? 99.0 : slowest / 2.0, 1.0);
        return failed ? 1 : 0;
    } catch (const std::exception &e) {
        std::printf("%s failed: %s\n", name, e.what());
        return 1;
    }
}

} // namespace

BENCHMARK(open200, "open_200")
{
    return run(Backend::Sqlite, "open_200");
}

BENCHMARK(open200Pg, "open_200_pg")
{
    return run(Backend::Postgres, "open_200_pg");
}
