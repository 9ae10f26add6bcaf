// load_50x20: 50 clients at once, each on a thread with its own connection and
// datasets, save 20 invoices of 3 lines each. Every invoice must be stored exactly
// once; throughput and the p50/p99 latency of one save are printed.
// load_200x20: the same with 200 clients that also log in all at once, as a morning
// rush would; every client must get through without a connection reset. Logins (one
// Argon2 verification each) are timed apart from the saves, which start together once
// every client is logged in.
// load_200x20_history: load_200x20 without the change history and with it.
// SALE_BENCH_LOAD_INVOICES sets the invoices per client (20).
#include "AuditRules.h"
#include "ClientBenchSupport.h"
#include "ClientDataSet.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr int kLinesPerInvoice = 3;

// Invoices each client saves; SALE_BENCH_LOAD_INVOICES raises it so that the save
// phase, about a second at 20, lasts long enough for a steady figure.
int invoicesPerClient()
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue("SALE_BENCH_LOAD_INVOICES", &ok);
    return ok && configured > 0 ? configured : 20;
}

// Bytes the process has handed to write calls so far (files and sockets alike), from
// /proc/self/io; 0 where it cannot be read.
qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("wchar: "))
            return line.mid(7).trimmed().toLongLong();
    return 0;
}

// Holds the clients back until every one is logged in, without spinning: 200 threads
// yielding in a loop starve the logins they wait for.
class StartLine {
public:
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_open.wait(lock, [this] { return m_go; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_go = true;
        }
        m_open.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_open;
    bool m_go = false;
};

struct ClientRun {
    double loginMs = 0;
    std::vector<double> latencies;
    int refused = 0;
    QString failure;
};

void saveInvoices(const clientbench::ServerThread &server, int client, std::mutex *loginLock,
                  std::atomic<int> &ready, StartLine &go, ClientRun &run)
{
    try {
        SocketConnection connection;
        connection.setTimeoutMs(300000);
        QElapsedTimer login;
        login.start();
        if (loginLock) {
            // One login at a time: each one hashes with a 64 MiB Argon2id.
            std::lock_guard lock(*loginLock);
            server.login(connection);
        } else {
            server.login(connection);
        }
        run.loginMs = login.nsecsElapsed() / 1e6;
        ClientDataSet headers;
        ClientDataSet lines;
        clientbench::openForNewInvoices(headers, lines, connection);
        ++ready;
        go.wait();
        const int invoices = invoicesPerClient();
        for (int i = 0; i < invoices; ++i) {
            const QString xsdid = QStringLiteral("LD%1-%2").arg(client, 2, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'));
            QElapsedTimer timer;
            timer.start();
            clientbench::appendInvoice(headers, lines, xsdid, kLinesPerInvoice,
                                       [](int line) { return QStringLiteral("G%1").arg(line); });
            run.refused += headers.applyUpdates(-1);
            run.latencies.push_back(timer.nsecsElapsed() / 1e6);
        }
    } catch (const AppError &e) {
        run.failure = e.message();
        ++ready;
    }
}


struct LoadFigures {
    double savesPerSecond = 0;
    double p99Ms = 0;
};

int runLoad(const char *name, int clients, bool loginsAtOnce, LoadFigures *figures = nullptr)
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("client_load_%1").arg(clients), 5000);
        {
            // A kept scratch database still holds the last run's invoices: without this
            // every save would be refused as a duplicate and the figures would be those
            // of refusals.
            clientbench::RawSqlite earlier(path);
            earlier.exec("delete from xsdzb where xsdid like 'LD%'");
            earlier.exec("delete from xsdtb where xsdid like 'LD%'");
        }
        clientbench::ServerThread server(path);
        std::mutex loginLock;
        std::atomic<int> ready{0};
        StartLine go;
        std::vector<ClientRun> runs(clients);
        std::vector<std::thread> threads;
        QElapsedTimer logins;
        logins.start();
        for (int c = 0; c < clients; ++c)
            threads.emplace_back(saveInvoices, std::cref(server), c, loginsAtOnce ? nullptr : &loginLock,
                                 std::ref(ready), std::ref(go), std::ref(runs[c]));
        while (ready.load() < clients)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double loginSeconds = logins.nsecsElapsed() / 1e9;
        std::vector<double> loginLatencies;
        for (const ClientRun &run : runs)
            loginLatencies.push_back(run.loginMs);
        std::printf("%d clients connected and logged in after %.1f s (%s); one login p50 %.0f ms, max %.0f ms\n",
                    clients, loginSeconds, loginsAtOnce ? "all at once" : "one at a time",
                    bench::percentile(loginLatencies, 0.5), bench::percentile(loginLatencies, 1.0));
        QElapsedTimer wall;
        wall.start();
        struct rusage cpuBefore;
        getrusage(RUSAGE_SELF, &cpuBefore);
        const qint64 writtenBefore = bytesWritten();
        go.open();
        for (std::thread &t : threads)
            t.join();
        const double seconds = wall.nsecsElapsed() / 1e9;
        struct rusage cpuAfter;
        getrusage(RUSAGE_SELF, &cpuAfter);
        const qint64 writtenAfter = bytesWritten();

        std::vector<double> latencies;
        int refused = 0;
        int failedClients = 0;
        for (const ClientRun &run : runs) {
            if (!run.failure.isEmpty()) {
                ++failedClients;
                std::printf("a client failed: %s\n", qPrintable(run.failure));
            }
            latencies.insert(latencies.end(), run.latencies.begin(), run.latencies.end());
            refused += run.refused;
        }

        clientbench::RawSqlite db(path);
        auto count = [&](const char *sql) {
            sqlite3_stmt *statement = db.prepare(sql);
            sqlite3_step(statement);
            const qint64 n = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
            return n;
        };
        const qint64 headers = count("select count(*) from xsdtb where xsdid like 'LD%'");
        std::printf("%d of %d clients failed (connection reset, refusal or error)\n", failedClients, clients);
        const qint64 duplicated = count("select count(*) from (select xsdid from xsdtb where xsdid like 'LD%' "
                                        "group by xsdid having count(*) > 1)");
        const qint64 wrongLines = count("select count(*) from (select t.xsdid from xsdtb t left join xsdzb z "
                                        "on z.xsdid = t.xsdid where t.xsdid like 'LD%' group by t.xsdid "
                                        "having count(z.xsdid) <> 3)");
        const qint64 expected = qint64(clients) * invoicesPerClient();
        const qint64 storedOnce = headers - duplicated - wrongLines;
        std::printf("%lld of %lld invoices stored exactly once with their %d lines (%lld duplicated, %lld with "
                    "wrong lines, %d refused)\n",
                    storedOnce, expected, kLinesPerInvoice, duplicated, wrongLines, refused);
        // The process holds clients and server alike: its CPU time per save weighs the
        // whole round trip, and steadies the figure on a machine others share.
        const auto micros = [](const timeval &t) { return double(t.tv_sec) * 1e6 + double(t.tv_usec); };
        const double saves = double(std::max<std::size_t>(latencies.size(), 1));
        std::printf("CPU per save: user %.0f us, system %.0f us; %.1f voluntary and %.1f involuntary context "
                    "switches per save; %.0f bytes written per save (log, database and sockets)\n",
                    (micros(cpuAfter.ru_utime) - micros(cpuBefore.ru_utime)) / saves,
                    (micros(cpuAfter.ru_stime) - micros(cpuBefore.ru_stime)) / saves,
                    double(cpuAfter.ru_nvcsw - cpuBefore.ru_nvcsw) / saves,
                    double(cpuAfter.ru_nivcsw - cpuBefore.ru_nivcsw) / saves,
                    double(writtenAfter - writtenBefore) / saves);
        std::printf("throughput %.1f invoices/s over %.2f s; save latency p50 %.1f ms, p99 %.1f ms\n",
                    double(latencies.size()) / seconds, seconds, bench::percentile(latencies, 0.50),
                    bench::percentile(latencies, 0.99));
        // A refused save or a failed client fails the run even when the rows exist.
        const bool clean = refused == 0 && failedClients == 0;
        if (figures)
            *figures = {double(latencies.size()) / seconds, bench::percentile(latencies, 0.99)};
        bench::result(name, clean ? double(storedOnce) / double(expected) : 0.0, 1);
        return 0;
    } catch (const AppError &e) {
        std::printf("%s failed: %s\n", name, qPrintable(e.message()));
        return 1;
    }
}
} // namespace

BENCHMARK(load50x20, "load_50x20")
{
    return runLoad("load_50x20", 50, false);
}

BENCHMARK(load200x20, "load_200x20")
{
    return runLoad("load_200x20", 200, true);
}

// load_200x20 without the change history and then with it (the server's connections
// are made after the switch): the history may cost at most 15% of the throughput
// (ratio of throughputs, budget 1/0.85), and with it p99 stays under 50 ms.
BENCHMARK(load200x20History, "load_200x20_history")
{
    LoadFigures plain, withHistory;
    auditrules::setSqliteHistoryForBenchmarks(false);
    const int plainRun = runLoad("load_200x20_without_history", 200, true, &plain);
    auditrules::setSqliteHistoryForBenchmarks(true);
    if (plainRun != 0 || runLoad("load_200x20_with_history", 200, true, &withHistory) != 0)
        return 1;
    std::printf("without history %.0f saves/s, p99 %.1f ms; with history %.0f saves/s (%.0f%%), p99 %.1f ms\n",
                plain.savesPerSecond, plain.p99Ms, withHistory.savesPerSecond,
                100.0 * withHistory.savesPerSecond / plain.savesPerSecond, withHistory.p99Ms);
    bench::result("load_200x20_history_throughput", plain.savesPerSecond / withHistory.savesPerSecond, 1 / 0.85);
    bench::result("load_200x20_history_p99", withHistory.p99Ms / 50.0, 1);
    return 0;
}
