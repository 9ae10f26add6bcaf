// The PostgreSQL benchmarks, each against a throwaway cluster of its own:
// - fetch_pg: 200,000 xsdview rows through a server on PostgreSQL into a
//   ClientDataSet, against fetching the same SELECT straight with libpq.
// - apply_pg: one invoice of 1,000 lines by ApplyUpdates, against the same 1,001
//   INSERTs in one libpq transaction.
// - load_pg: two servers on one database, 100 clients each, 20 invoices per client
//   from a shared pool of numbers that collide on purpose; every number must be
//   stored exactly once with its lines. Throughput and save latency are printed.
#include "ClientBenchSupport.h"
#include "ClientDataSet.h"
#include "PgCluster.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// A demo database on the benchmark's cluster with at least `minLines` lines.
QString pgDemoDatabase(int minLines)
{
    // Only the URI is handed back, so the servers, the clients and the direct libpq connections
    // each open the same database on their own.
    const QString uri = PgCluster::shared().createDatabase();
    auto db = Database::open(uri);
    clientbench::fillWithDemo(*db, minLines);
    return uri;
}

// The direct libpq side of the comparisons and of the final checks. Each object owns one
// connection and finishes it in the destructor, so results taken through handle() must be cleared
// before the object goes away.
class RawPg {
public:
    explicit RawPg(const QString &uri) : m_conn(PQconnectdb(uri.toUtf8().constData()))
    {
        // PQconnectdb hands back a connection object even when connecting failed, so the status
        // has to be asked for before the first query.
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw AppError(QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    ~RawPg() { PQfinish(m_conn); }
    PGconn *handle() const { return m_conn; }
    void exec(const char *sql)
    {
        PGresult *r = PQexec(m_conn, sql);
        // Both outcomes count as success: COMMAND_OK for statements without rows, such as BEGIN,
        // and TUPLES_OK for queries.
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        // The status is read before the result is freed. The error text comes from the connection,
        // not the result, so it can still be read afterwards.
        PQclear(r);
        if (!ok)
            throw AppError(QString::fromUtf8(PQerrorMessage(m_conn)));
    }
    // Reads the first column of the first row. A failed query gives -1, which equals no count the
    // callers expect, so their comparisons fail instead of passing on a missing answer.
    qint64 count(const QByteArray &sql)
    {
        PGresult *r = PQexec(m_conn, sql.constData());
        const qint64 n = PQresultStatus(r) == PGRES_TUPLES_OK ? QByteArray(PQgetvalue(r, 0, 0)).toLongLong() : -1;
        PQclear(r);
        return n;
    }

private:
    PGconn *m_conn;
};


// The same number stands as a literal in the SELECT below, and fetch_pg requires exactly this many
// rows from both sides, so the two change together.
constexpr int kFetchRows = 200000;
const QByteArray kFetchSql = QByteArrayLiteral("select * from xsdview limit 200000");

// Opens a new connection on each call, so connecting is part of the libpq time. PQexec holds the
// whole result in memory before it returns. A failed query has 0 tuples, which the row check in
// fetch_pg then turns into a failure.
qint64 fetchWithLibpq(const QString &uri)
{
    RawPg db(uri);
    PGresult *r = PQexec(db.handle(), kFetchSql.constData());
    qint64 rows = PQntuples(r), bytes = 0;
    const int columns = PQnfields(r);
    // Visits every value, adding its length and looking at its first byte, so the rows are read
    // and not just received. For an SQL NULL, PQgetvalue gives an empty string, so this byte is
    // the terminator and adds 0.
    for (int row = 0; row < rows; ++row)
        for (int c = 0; c < columns; ++c)
            bytes += PQgetlength(r, row, c) + (PQgetvalue(r, row, c)[0] != 0);
    PQclear(r);
    static volatile qint64 sink;
    // The volatile store gives the sum a visible use; without it the compiler could drop the loop
    // above.
    sink = bytes;
    return rows;
}

} // namespace

BENCHMARK(fetchPg, "fetch_pg")
{
    try {
        const QString uri = pgDemoDatabase(kFetchRows);
        clientbench::ServerThread server(uri);
        SocketConnection connection;
        server.login(connection);
        ClientDataSet rows;
        rows.setRemoteServer(&connection);
        rows.setProviderName(QStringLiteral("DataSetProviderxsdview"));
        rows.setCommandText(QString::fromLatin1(kFetchSql));
        qint64 libpqRows = 0;
        const double libpqSeconds = bench::bestSeconds(3, [&] { libpqRows = fetchWithLibpq(uri); });
        int fetched = 0;
        const double clientSeconds = bench::bestSeconds(3, [&] {
            // Closing first makes each of the three runs fetch the rows again instead of finding
            // the set already open.
            rows.close();
            rows.open();
            fetched = rows.recordCount();
        });
        // Both sides must have fetched the full count, otherwise the ratio would compare different
        // amounts of work.
        if (fetched != kFetchRows || libpqRows != kFetchRows) {
            std::printf("expected %d rows, the client got %d and libpq %lld\n", kFetchRows, fetched, libpqRows);
            return 1;
        }
        std::printf("libpq in one process: %.3f s  client through Brontide: %.3f s  (%d rows, best of 3)\n",
                    libpqSeconds, clientSeconds, fetched);
        // The ratio is client time over libpq time: 0.6 s against 0.4 s gives 1.5.
        bench::result("fetch_pg", clientSeconds / libpqSeconds, 2);
        return 0;
    } catch (const std::exception &e) {
        std::printf("fetch_pg failed: %s\n", e.what());
        return 1;
    }
}

namespace {
constexpr int kApplyLines = 1000;

// Enters the invoice into the client's data sets. apply_pg calls this outside the timed part, so
// only ApplyUpdates is measured, not the typing of 1,000 lines.
void enterInvoice(ClientDataSet &headers, ClientDataSet &lines, const QString &xsdid)
{
    headers.insert();
    headers.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
    headers.fieldByName(QStringLiteral("rq"))->setAsString(QStringLiteral("2025-06-30"));
    headers.fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K0001"));
    headers.fieldByName(QStringLiteral("username"))->setAsString(clientbench::kOperator);
    for (int i = 0; i < kApplyLines; ++i) {
        lines.append();
        lines.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
        // The values cycle with the line number. Line i = 60 gets goods G60, quantity 1 + 60 % 17
        // = 10, price 2.5 + 10 * 0.75 = 10 and money 100. rawInsert repeats these formulas, and a
        // change in one place must be made in the other for both to store the same rows.
        lines.fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("G%1").arg(i % 300));
        lines.fieldByName(QStringLiteral("chname"))->setAsString(QStringLiteral("货品%1").arg(i % 300));
        lines.fieldByName(QStringLiteral("quantity1"))->setAsFloat(1 + i % 17);
        lines.fieldByName(QStringLiteral("price1"))->setAsFloat(2.5 + (i % 50) * 0.75);
        lines.fieldByName(QStringLiteral("money1"))->setAsFloat((1 + i % 17) * (2.5 + (i % 50) * 0.75));
        lines.post();
    }
    headers.post();
}

// Stores the same header and 1,000 lines as enterInvoice, in one transaction. Each insert waits
// for its own result, so this is a thousand separate round trips, not a bulk load.
void rawInsert(RawPg &db, const QString &xsdid)
{
    db.exec("BEGIN");
    // Named buffers, because the value arrays below hold bare pointers that must stay valid until
    // libpq has sent them.
    const QByteArray id = xsdid.toUtf8();
    const QByteArray op = clientbench::kOperator.toUtf8();
    {
        const char *values[] = {id.constData(), "2025-06-30", "K0001", op.constData()};
        // The result is not looked at here: a failed insert aborts the transaction, PostgreSQL
        // then refuses the line inserts, and the check in the loop throws.
        PGresult *r = PQexecParams(db.handle(), "insert into xsdtb (xsdid, rq, khid, username) values ($1, $2, $3, $4)",
                                   4, nullptr, values, nullptr, nullptr, 0);
        PQclear(r);
    }
    // Parsed once and executed for each line. The unnamed statement lasts only until the next
    // unnamed prepare or plain query, so the COMMIT below ends it and each call prepares it anew.
    PGresult *prep = PQprepare(db.handle(), "", "insert into xsdzb (xsdid, chid, chname, quantity1, price1, money1) "
                                                "values ($1, $2, $3, $4, $5, $6)", 6, nullptr);
    PQclear(prep);
    for (int i = 0; i < kApplyLines; ++i) {
        const QByteArray chid = "G" + QByteArray::number(i % 300);
        const QByteArray chname = QStringLiteral("货品%1").arg(i % 300).toUtf8();
        const double q = 1 + i % 17, p = 2.5 + (i % 50) * 0.75;
        // The default six significant digits hold these values exactly: all are multiples of 0.25,
        // and no product exceeds 17 * 39.25 = 667.25.
        const QByteArray qs = QByteArray::number(q), ps = QByteArray::number(p), ms = QByteArray::number(q * p);
        const char *values[] = {id.constData(), chid.constData(), chname.constData(), qs.constData(), ps.constData(), ms.constData()};
        PGresult *r = PQexecPrepared(db.handle(), "", 6, values, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok)
            throw AppError(QString::fromUtf8(PQerrorMessage(db.handle())));
    }
    db.exec("COMMIT");
}
} // namespace

BENCHMARK(applyPg, "apply_pg")
{
    try {
        const QString uri = pgDemoDatabase(20000);
        clientbench::ServerThread server(uri);
        SocketConnection connection;
        server.login(connection);
        ClientDataSet headers;
        ClientDataSet lines;
        clientbench::openForNewInvoices(headers, lines, connection);
        RawPg raw(uri);
        constexpr int kRepeats = 5;
        // Larger than any real time, so the first repeat always replaces it.
        double applySeconds = 1e300, rawSeconds = 1e300;
        for (int rep = 0; rep < kRepeats; ++rep) {
            // Each repeat stores new numbers, BA000000 to BA000004 here and BR000000 to BR000004
            // through libpq, so no invoice collides with an earlier one. Alternating the two ways
            // lets both work on tables of nearly the same size.
            const QString viaClient = QStringLiteral("BA%1").arg(rep, 6, 10, QLatin1Char('0'));
            enterInvoice(headers, lines, viaClient);
            int refused = -1;
            // Timed once per entered invoice, since its updates can be applied only once; the
            // minimum over the repeats gives the best of five.
            applySeconds = std::min(applySeconds, bench::bestSeconds(1, [&] { refused = headers.applyUpdates(0); }));
            // Counted over the separate libpq connection, which sees only committed rows.
            const qint64 stored = raw.count("select count(*) from xsdzb where xsdid = '" + viaClient.toLatin1() + "'");
            if (refused != 0 || stored != kApplyLines) {
                std::printf("apply stored %lld of %d lines (%d refused)\n", stored, kApplyLines, refused);
                return 1;
            }
            const QString viaLibpq = QStringLiteral("BR%1").arg(rep, 6, 10, QLatin1Char('0'));
            rawSeconds = std::min(rawSeconds, bench::bestSeconds(1, [&] { rawInsert(raw, viaLibpq); }));
        }
        std::printf("libpq transaction: %.4f s  ApplyUpdates: %.4f s  (1 header + %d lines, best of %d)\n",
                    rawSeconds, applySeconds, kApplyLines, kRepeats);
        bench::result("apply_pg", applySeconds / rawSeconds, 1.2);
        return 0;
    } catch (const std::exception &e) {
        std::printf("apply_pg failed: %s\n", e.what());
        return 1;
    }
}

namespace {
constexpr int kLoadServers = 2;
constexpr int kLoadClientsPerServer = 100;
constexpr int kLoadInvoices = 20;
constexpr int kLoadLines = 3;
constexpr int kLoadPool = 2000; // 4,000 attempts on 2,000 numbers

// What one client thread reports. Each thread writes only its own element, and loadPg reads them
// after joining, so no lock is needed.
struct LoadRun {
    std::vector<double> latencies;
    QList<QString> won;
    int refused = 0;
    QString failure;
};

void saveColliding(const clientbench::ServerThread &server, int client, std::mutex &loginLock,
                   std::atomic<int> &ready, std::atomic<bool> &go, LoadRun &run)
{
    // Logs in, opens its data sets and reports ready, then spins until all clients are let go
    // together, so that the saves really collide.
    try {
        SocketConnection connection;
        connection.setTimeoutMs(300000);
        {
            std::lock_guard lock(loginLock);
            server.login(connection);
        }
        ClientDataSet headers;
        ClientDataSet lines;
        clientbench::openForNewInvoices(headers, lines, connection);
        ++ready;
        while (!go.load())
            std::this_thread::yield();
        for (int i = 0; i < kLoadInvoices; ++i) {
            // Client 2k and 2k+1 (one on each server) try the same number at once.
            const QString xsdid = QStringLiteral("LP%1").arg((i * 131 + client / 2) % kLoadPool, 5, 10, QLatin1Char('0'));
            QElapsedTimer timer;
            timer.start();
            // Every line carries the client's own goods number, so an invoice mixed from two
            // clients' lines shows up in the check for wrong lines.
            clientbench::appendInvoice(headers, lines, xsdid, kLoadLines,
                                       [client](int) { return QStringLiteral("G%1").arg(client); });
            const int refused = headers.applyUpdates(0);
            // In milliseconds, and covering the entry of the invoice as well as ApplyUpdates.
            // Refused saves are recorded too.
            run.latencies.push_back(timer.nsecsElapsed() / 1e6);
            if (refused == 0) {
                run.won.append(xsdid);
            } else {
                ++run.refused;
                headers.cancelUpdates(); // the number is taken: drop this invoice
            }
        }
    } catch (const AppError &e) {
        run.failure = e.message();
        // Counts a client that failed before the start as ready, or loadPg would wait for it
        // forever. A failure during the saves counts twice, but by then nobody is waiting on the
        // counter.
        ++ready;
    }
}
} // namespace

BENCHMARK(loadPg, "load_pg")
{
    try {
        const QString uri = pgDemoDatabase(1000);
        // Held by pointer, so a server keeps its address while the vector grows; the threads hold
        // references to them.
        std::vector<std::unique_ptr<clientbench::ServerThread>> servers;
        for (int s = 0; s < kLoadServers; ++s)
            servers.push_back(std::make_unique<clientbench::ServerThread>(uri));
        const int clients = kLoadServers * kLoadClientsPerServer;
        std::mutex loginLock;
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        // Sized in full before the threads start, because each thread keeps a reference to its
        // element.
        std::vector<LoadRun> runs(clients);
        std::vector<std::thread> threads;
        // Even clients go to the first server and odd ones to the second, which puts the two
        // clients of a colliding pair on different servers.
        for (int c = 0; c < clients; ++c)
            threads.emplace_back(saveColliding, std::cref(*servers[c % kLoadServers]), c, std::ref(loginLock),
                                 std::ref(ready), std::ref(go), std::ref(runs[c]));
        while (ready.load() < clients)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Started only once all clients are logged in, so the throughput leaves the logins out.
        QElapsedTimer wall;
        wall.start();
        go = true;
        for (std::thread &t : threads)
            t.join();
        const double seconds = wall.nsecsElapsed() / 1e9;

        std::vector<double> latencies;
        // How many clients believe they stored each number; more than 1 means that two saves of
        // one number were both accepted.
        QHash<QString, int> winners;
        int refused = 0, failed = 0;
        for (const LoadRun &run : runs) {
            if (!run.failure.isEmpty()) {
                ++failed;
                std::printf("a client failed: %s\n", qPrintable(run.failure));
            }
            latencies.insert(latencies.end(), run.latencies.begin(), run.latencies.end());
            for (const QString &xsdid : run.won)
                ++winners[xsdid];
            refused += run.refused;
        }
        RawPg db(uri);
        const qint64 headers = db.count("select count(*) from xsdtb where xsdid like 'LP%'");
        // The left join keeps headers without any line, whose count is 0. The literal 3 is
        // kLoadLines. Different smallest and largest goods numbers mean lines from more than one
        // client.
        const qint64 wrongLines = db.count("select count(*) from (select t.xsdid from xsdtb t left join xsdzb z "
                                           "on z.xsdid = t.xsdid where t.xsdid like 'LP%' group by t.xsdid "
                                           "having count(z.xsdid) <> 3 or min(z.chid) <> max(z.chid)) as wrong");
        // Finds lines without a header, as a refused save would leave behind if it were stored in
        // part.
        const qint64 orphanLines = db.count("select count(*) from xsdzb z where z.xsdid like 'LP%' and not exists "
                                            "(select 1 from xsdtb t where t.xsdid = z.xsdid)");
        int winnersOnce = 0;
        for (int n : std::as_const(winners))
            winnersOnce += n == 1;
        // Every number tried is stored, by exactly one of the clients that tried it.
        QSet<QString> tried;
        // Must repeat the formula of saveColliding. The different numbers are collected, not
        // calculated, because the steps of 131 overlap after the wrap: client 0 with i = 16 gets
        // 2096 % 2000 = 96, the number client 192 gets with i = 0.
        for (int c = 0; c < clients; ++c)
            for (int i = 0; i < kLoadInvoices; ++i)
                tried.insert(QStringLiteral("LP%1").arg((i * 131 + c / 2) % kLoadPool, 5, 10, QLatin1Char('0')));
        const qint64 attempts = qint64(clients) * kLoadInvoices;
        // The clients' reports and the tables must agree: as many headers as numbers won and as
        // numbers tried, each won once, and every attempt either stored or refused.
        const bool exact = failed == 0 && headers == winners.size() && winnersOnce == winners.size()
                           && headers == tried.size() && wrongLines == 0 && orphanLines == 0
                           && headers + refused == attempts;
        std::printf("%lld attempts on %lld numbers: %lld stored once with their %d lines, %d refused as taken, "
                    "%lld with wrong lines, %lld orphan lines, %d clients failed\n",
                    attempts, qint64(tried.size()), headers, kLoadLines, refused, wrongLines, orphanLines, failed);
        std::printf("throughput %.1f saves/s over %.2f s (%d servers x %d clients); save latency p50 %.1f ms, p99 %.1f ms\n",
                    double(latencies.size()) / seconds, seconds, kLoadServers, kLoadClientsPerServer,
                    bench::percentile(latencies, 0.50), bench::percentile(latencies, 0.99));
        // The result is correctness alone, 1 or 0; throughput and latency are only printed.
        bench::result("load_pg", exact ? 1.0 : 0.0, 1);
        return exact ? 0 : 1;
    } catch (const std::exception &e) {
        std::printf("load_pg failed: %s\n", e.what());
        return 1;
    }
}
