// idle_10k: up to 10,000 logged-in connections that then say nothing, against the
// Brontide program in a process of its own (so its memory and descriptors are its
// own). Prints how many the server holds, its memory and threads per connection, and
// the fetch latency of one more, ordinary client with and without them.
#include "ClientBenchSupport.h"
#include "RawBenchClient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <algorithm>
#include <cstdio>
#include <sodium.h>
#include <thread>

namespace {
constexpr int kWanted = 10000;
const QString kIdleOperator = QStringLiteral("值守员");

QString serverProgram()
{
    const QString configured = qEnvironmentVariable("BRONTIDE_BIN");
    if (!configured.isEmpty())
        return configured;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../server/Brontide");
}

// VmRSS (KiB) and Threads of a process, from /proc.
std::pair<qint64, int> processFigures(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {0, 0};
    qint64 rss = 0;
    int threads = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("Threads:"))
            threads = line.mid(8).trimmed().toInt();
    }
    return {rss, threads};
}

// Median latency (ms) of fetching the customers with a fresh logged-in client.
double fetchLatencyMs(quint16 port, const QString &password)
{
    rawbench::Client client(port);
    if (!client.connected() || !client.hello() || !rawbench::isOk(client.login(kIdleOperator, password)))
        throw AppError(QStringLiteral("the measuring client could not log in"));
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (client.fetchCount(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh")) < 0)
            throw AppError(QStringLiteral("the measuring fetch failed"));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

BENCHMARK(idle10k, "idle_10k")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("idle"), 100);
        // This benchmark measures holding connections, not hashing: its operator's
        // hash uses libsodium's smallest Argon2id cost, so 10,000 logins take seconds.
        const QString password = clientbench::operatorPassword();
        {
            auto db = Database::open(path);
            operators::addOrReset(*db, kIdleOperator, password);
            char cheap[crypto_pwhash_STRBYTES];
            const QByteArray utf8 = password.toUtf8();
            if (crypto_pwhash_str(cheap, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_MIN,
                                  crypto_pwhash_MEMLIMIT_MIN) != 0)
                throw AppError(QStringLiteral("hashing failed"));
            db->execute(QStringLiteral("update user1 set password1 = :h where username = :n"),
                        {{QStringLiteral("h"), QString::fromLatin1(cheap)}, {QStringLiteral("n"), kIdleOperator}});
        }

        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(serverProgram(), {QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                       QStringLiteral("--port"), QString::number(port), QStringLiteral("--database"), path});
        if (!server.waitForStarted(10000))
            throw AppError(QStringLiteral("cannot start %1").arg(serverProgram()));
        QByteArray out;
        while (!out.contains(QByteArray::number(port))) {
            if (!server.waitForReadyRead(10000))
                throw AppError(QStringLiteral("the server did not come up: %1").arg(QString::fromUtf8(out)));
            out += server.readAll();
        }
        const qint64 pid = server.processId();
        const double latencyAlone = fetchLatencyMs(port, password);
        const auto [rssBefore, threadsBefore] = processFigures(pid);

        std::vector<std::unique_ptr<rawbench::Client>> idle;
        idle.reserve(kWanted);
        QString stoppedBy;
        QElapsedTimer opening;
        opening.start();
        while (int(idle.size()) < kWanted) {
            auto client = std::make_unique<rawbench::Client>(port, QHostAddress(), 30000);
            if (!client->connected()) {
                stoppedBy = QStringLiteral("connect failed");
                break;
            }
            const std::optional<QCborMap> hello =
                client->request(requests::hello(proto::kProgId, proto::kClassId, proto::kVersion));
            if (!rawbench::isOk(hello)) {
                stoppedBy = rawbench::errorOf(hello);
                break;
            }
            const std::optional<QCborMap> login = client->login(kIdleOperator, password);
            if (!rawbench::isOk(login)) {
                stoppedBy = rawbench::errorOf(login);
                break;
            }
            idle.push_back(std::move(client));
            server.readAll(); // keep the server's output pipe from filling
        }
        const double openSeconds = opening.nsecsElapsed() / 1e9;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto [rssAfter, threadsAfter] = processFigures(pid);
        const int held = int(idle.size());
        std::printf("%d of %d idle logged-in connections held (opened in %.1f s)%s%s\n", held, kWanted, openSeconds,
                    stoppedBy.isEmpty() ? "" : "; the next one got: ", qUtf8Printable(stoppedBy));
        std::printf("server: %lld KiB RSS before, %lld KiB with them: %.1f KiB per connection; threads %d -> %d\n",
                    rssBefore, rssAfter, held > 0 ? double(rssAfter - rssBefore) / held : 0.0, threadsBefore,
                    threadsAfter);

        double latencyLoaded = -1;
        try {
            latencyLoaded = fetchLatencyMs(port, password);
        } catch (const AppError &e) {
            std::printf("with them held, a further client: %s\n", qPrintable(e.message()));
            idle.pop_back(); // make room and measure again
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            latencyLoaded = fetchLatencyMs(port, password);
        }
        std::printf("fetch of the customers, median of 21: %.2f ms alone, %.2f ms beside %d idle connections\n",
                    latencyAlone, latencyLoaded, int(idle.size()));
        idle.clear();
        server.terminate();
        server.waitForFinished(30000);
        bench::result("idle_10k", double(held) / kWanted, 1);
        return 0;
    } catch (const AppError &e) {
        std::printf("idle_10k failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
