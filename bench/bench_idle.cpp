// idle_10k: up to 10,000 logged-in connections that then say nothing, against the
// Brontide program in a process of its own (so its memory and descriptors are its
// own). Prints how many the server holds, its memory and threads per connection, and
// the fetch latency of one more, ordinary client with and without them.
// idle_10k_tls: the same against a server that encrypts every connection, with a
// certificate made for the run.
#include "ClientBenchSupport.h"
#include "RawBenchClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <algorithm>
#include <cstdio>
#include <sodium.h>
#include <thread>

namespace {
constexpr int kWanted = 10000;
// An operator of its own, so that replacing its stored hash below leaves the other operators of
// the database as they are.
const QString kIdleOperator = QStringLiteral("值守员");

// An empty BRONTIDE_BIN counts as unset. The fallback is relative to the benchmark's own
// executable, not to the working directory, and needs a QCoreApplication to exist.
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
    // If the process has already gone, its status file cannot be opened and both figures are 0.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {0, 0};
    qint64 rss = 0;
    int threads = 0;
    // The number follows the label after blanks and may carry a unit: from "VmRSS:   5120 kB",
    // cutting six characters and trimming leaves "5120 kB", whose first part gives 5120.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        else if (line.startsWith("Threads:"))
            threads = line.mid(8).trimmed().toInt();
    }
    return {rss, threads};
}

// Where the clients connect, and how: plain, or encrypted with the server's
// certificate pinned.
struct Target {
    quint16 port = 0;
    QByteArray pinnedSha256; // empty: plain

    // The pinned digest alone decides the kind of connection, so it has to be set before the first
    // connect to an encrypting server. The caller owns the client and must check connected().
    std::unique_ptr<rawbench::Client> connect(int timeoutMs = 30000) const
    {
        if (pinnedSha256.isEmpty())
            return std::make_unique<rawbench::Client>(port, QHostAddress(), timeoutMs);
        return rawbench::Client::encrypted(port, pinnedSha256, timeoutMs);
    }
};

// A self-signed certificate for 127.0.0.1 and its key, made by openssl in the
// scratch folder; returns the certificate's SHA-256 digest.
QByteArray makeCertificate(const QString &certificatePath, const QString &keyPath)
{
    QProcess openssl;
    // openssl writes its complaints to standard error; merging the channels puts them into the
    // exception text below.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // With -nodes the key is written without a passphrase, so the server can load it with nobody
    // there to type one.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath, QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // The three conditions cover different failures: openssl missing or still running after a
    // minute, a crash, and an ordinary exit with an error code.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        throw AppError(QStringLiteral("openssl could not make a certificate: %1 %2")
                           .arg(openssl.errorString(), QString::fromLocal8Bit(openssl.readAll())));
    const QList<QSslCertificate> made = QSslCertificate::fromPath(certificatePath);
    if (made.isEmpty())
        throw AppError(QStringLiteral("openssl made no readable certificate"));
    return made.first().digest(QCryptographicHash::Sha256);
}

// Median latency (ms) of fetching the customers with a fresh logged-in client.
double fetchLatencyMs(const Target &target, const QString &password)
{
    // Connecting and logging in happen before the timer starts, so the password hashing is not in
    // the latency. The client is closed again when the function returns.
    const std::unique_ptr<rawbench::Client> client = target.connect();
    if (!client->connected() || !client->hello() || !rawbench::isOk(client->login(kIdleOperator, password)))
        throw AppError(QStringLiteral("the measuring client could not log in"));
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (client->fetchCount(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh")) < 0)
            throw AppError(QStringLiteral("the measuring fetch failed"));
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    // With 21 samples, the element at index 10 after sorting is the exact middle, so a few slow
    // outliers do not move the figure.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int holdIdleConnections(const char *name, bool encrypted)
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("idle"), 100);
        // This benchmark measures holding connections, not hashing: its operator's
        // hash uses libsodium's smallest Argon2id cost, so 10,000 logins take seconds.
        const QString password = clientbench::operatorPassword();
        {
            // The order matters: addOrReset stores a hash of its own, which the update then
            // replaces with the cheap one. The block closes this database handle before the server
            // process is started on the same file.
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

        Target target;
        {
            // Listening on port 0 lets the system choose a free port. The end of the block closes
            // the probe, which frees the port for the server.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            target.port = probe.serverPort();
        }
        const quint16 port = target.port;
        QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("--port"), QString::number(port), QStringLiteral("--database"), path};
        if (encrypted) {
            const QDir scratch(bench::scratchDir());
            const QString certificate = scratch.filePath(QStringLiteral("idle-server.pem"));
            const QString key = scratch.filePath(QStringLiteral("idle-server.key"));
            // Setting the digest switches every later target.connect() to the encrypted kind,
            // matching the certificate that the server is given in its arguments.
            target.pinnedSha256 = makeCertificate(certificate, key);
            arguments << QStringLiteral("--tls-cert") << certificate << QStringLiteral("--tls-key") << key;
        }
        // The server logs every connection: its output goes to a file, since a pipe
        // that this loop without an event loop never empties would stop it once full.
        const QString logPath = QDir(bench::scratchDir()).filePath(QString::fromLatin1(name) + QStringLiteral("-server.log"));
        QFile::remove(logPath);
        // Destroying a QProcess kills a program that is still running, so an exception thrown
        // further down does not leave the server behind.
        QProcess server;
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.setStandardOutputFile(logPath);
        server.start(serverProgram(), arguments);
        if (!server.waitForStarted(10000))
            throw AppError(QStringLiteral("cannot start %1").arg(serverProgram()));
        // Reads the whole file anew at each call, since the server keeps adding to it. A file that
        // cannot be opened counts as empty.
        const auto serverLog = [&logPath] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        };
        QElapsedTimer starting;
        starting.start();
        // The server counts as up once its log contains the port number. waitForFinished serves as
        // the 100 ms pause between looks and also notices an early exit, which ends the wait at
        // once instead of after 30 s.
        while (!serverLog().contains(QByteArray::number(port))) {
            if (server.waitForFinished(100) || starting.hasExpired(30000))
                throw AppError(QStringLiteral("the server did not come up: %1").arg(QString::fromUtf8(serverLog())));
        }
        const qint64 pid = server.processId();
        // Measured before the memory is read, so whatever the server allocates for its first login
        // and fetch belongs to the starting figure and is not charged to the idle connections.
        const double latencyAlone = fetchLatencyMs(target, password);
        const auto [rssBefore, threadsBefore] = processFigures(pid);

        std::vector<std::unique_ptr<rawbench::Client>> idle;
        idle.reserve(kWanted);
        QString stoppedBy;
        QElapsedTimer opening;
        opening.start();
        // Clients are opened one after another, and the vector keeps them connected. The first
        // failure ends the loop with its reason in stoppedBy; the client that failed is closed,
        // and those already held stay.
        while (int(idle.size()) < kWanted) {
            std::unique_ptr<rawbench::Client> client = target.connect();
            if (!client->connected()) {
                stoppedBy = encrypted ? QStringLiteral("connect or TLS handshake failed") : QStringLiteral("connect failed");
                break;
            }
            // The request is sent by hand here because its reply is needed: errorOf takes the
            // server's reason for a refusal from it.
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
        }
        const double openSeconds = opening.nsecsElapsed() / 1e9;
        // Trimming first keeps the final newline from counting as a line. The maximum covers a
        // short log: with two lines, the start would be -1 and becomes 0.
        if (!stoppedBy.isEmpty()) {
            // Why the server turned the next one down, in its own words.
            const QList<QByteArray> lines = serverLog().trimmed().split('\n');
            std::printf("the server's last lines:\n%s\n",
                        lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join('\n').constData());
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto [rssAfter, threadsAfter] = processFigures(pid);
        // Fixed before the step below that may give up one connection, so the result still counts
        // all that were held.
        const int held = int(idle.size());
        std::printf("%d of %d idle logged-in connections held (opened in %.1f s)%s%s\n", held, kWanted, openSeconds,
                    stoppedBy.isEmpty() ? "" : "; the next one got: ", qUtf8Printable(stoppedBy));
        // Memory growth is spread over the held connections: 100,000 KiB more with 10,000 held is
        // 10 KiB each. With none held, 0 is printed instead of dividing by zero.
        std::printf("server: %lld KiB RSS before, %lld KiB with them: %.1f KiB per connection; threads %d -> %d\n",
                    rssBefore, rssAfter, held > 0 ? double(rssAfter - rssBefore) / held : 0.0, threadsBefore,
                    threadsAfter);

        double latencyLoaded = -1;
        // A server that is full turns the measuring client away too. Giving up one idle
        // connection, with half a second for the server to notice, makes room for it; a second
        // failure reaches the outer handler and fails the benchmark.
        try {
            latencyLoaded = fetchLatencyMs(target, password);
        } catch (const AppError &e) {
            std::printf("with them held, a further client: %s\n", qPrintable(e.message()));
            idle.pop_back(); // make room and measure again
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            latencyLoaded = fetchLatencyMs(target, password);
        }
        std::printf("fetch of the customers, median of 21: %.2f ms alone, %.2f ms beside %d idle connections\n",
                    latencyAlone, latencyLoaded, int(idle.size()));
        // The clients disconnect first, so the server is asked to stop without open connections
        // and gets up to 30 s to do so.
        idle.clear();
        server.terminate();
        server.waitForFinished(30000);
        // The figure is the share held: 7,500 of 10,000 gives 0.75. A shortfall does not change
        // the return value, which reports only whether the measurement could be made.
        bench::result(name, double(held) / kWanted, 1);
        return 0;
    } catch (const AppError &e) {
        std::printf("%s failed: %s\n", name, qPrintable(e.message()));
        return 1;
    }
}
} // namespace

BENCHMARK(idle10k, "idle_10k")
{
    return holdIdleConnections("idle_10k", false);
}

// The name also goes into the log file's name, so this run does not overwrite the log of the plain
// one.
BENCHMARK(idle10kTls, "idle_10k_tls")
{
    return holdIdleConnections("idle_10k_tls", true);
}
