// login_burst: 200 connections from one address guess another operator's password as
// fast as the server answers, while a real operator logs in again and again, half the
// time from the guessers' own address (operators behind one NAT address) and half the
// time from a second one. Prints the real logins' latency (goal: under 1 s) and how
// many guesses per second the server verified and how many it turned away at once.
#include "ClientBenchSupport.h"
#include "RawBenchClient.h"

#include <QElapsedTimer>
#include <QMap>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {
// Each guesser is one thread holding one connection; the real logins wait until this many have
// finished their handshake or failed.
constexpr int kGuessers = 200;
constexpr int kRealLogins = 10;
const QString kVictim = QStringLiteral("会计");

} // namespace

// The guessers run in threads of their own while this thread plays the operator, logging in one
// attempt after another. They share only the stop flag, the counters and the map of reasons, and
// the figures are printed after every guesser has been joined.
BENCHMARK(loginBurst, "login_burst")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("login_burst"), 100);
        {
            auto db = Database::open(path);
            // The password is a random 64-bit number in base 36, so it holds only digits and Latin
            // letters. Every guess begins with 猜 and therefore cannot match. The block drops this
            // handle before the server starts on the same path.
            operators::addOrReset(*db, kVictim, QString::number(QRandomGenerator::system()->generate64(), 36));
        }
        clientbench::ServerThread server(path);
        const quint16 port = server.port();

        std::atomic<bool> stop{false};
        std::atomic<int> connected{0};
        // The first two count guesses, while broken counts connections: a guesser leaves its
        // thread right after reporting a break, so it adds at most one.
        std::atomic<qint64> verified{0}, turnedAway{0}, broken{0};
        // Why connections broke, with how many broke that way.
        std::mutex reasonsLock;
        QMap<QString, int> breakReasons;
        // Runs on the guessers' threads; the counter is atomic, but the map needs the lock.
        auto broke = [&](const QString &reason) {
            ++broken;
            std::lock_guard lock(reasonsLock);
            ++breakReasons[reason];
        };
        std::vector<std::thread> guessers;
        for (int g = 0; g < kGuessers; ++g) {
            // g is copied because the loop goes on changing it; the rest is shared by reference.
            guessers.emplace_back([&, g] {
                rawbench::Client client(port, QHostAddress(QStringLiteral("127.0.0.1")), 120000);
                const std::optional<QCborMap> hello = client.connected() ? client.helloAnswer() : std::nullopt;
                if (!rawbench::isOk(hello)) {
                    broke(client.connected() ? QStringLiteral("握手：") + rawbench::errorOf(hello)
                                             : QStringLiteral("无法连接"));
                    // A failed guesser counts too, otherwise the wait for all 200 below would
                    // never end.
                    ++connected;
                    return;
                }
                ++connected;
                for (int i = 0; !stop.load(); ++i) {
                    // Every guess is a new text: client 3 sends 猜3-0, then 猜3-1.
                    const std::optional<QCborMap> answer = client.login(kVictim, QStringLiteral("猜%1-%2").arg(g).arg(i));
                    const QString error = rawbench::errorOf(answer);
                    // Tested before the error text, since a lost connection would otherwise count
                    // as a guess turned away.
                    if (!answer) {
                        broke(QStringLiteral("登录时连接中断"));
                        return;
                    }
                    // The text must equal the server's answer exactly; any other answer counts as
                    // turned away.
                    if (error == QStringLiteral("口令不正确"))
                        ++verified;
                    else
                        ++turnedAway;
                }
            });
        }
        while (connected.load() < kGuessers)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Covers the two-second build-up, the ten logins and the 300 ms pause after each, so at
        // least 5 s.
        QElapsedTimer burst;
        burst.start();
        // Let the flood build up before the operator arrives.
        std::this_thread::sleep_for(std::chrono::seconds(2));

        std::vector<double> latencies, sameAddress, otherAddress;
        int failedLogins = 0;
        for (int i = 0; i < kRealLogins; ++i) {
            const bool fromGuessers = i % 2 == 0;
            QElapsedTimer timer;
            // Started before the connection is made, so the latency includes connecting and the
            // handshake as well as the login.
            timer.start();
            rawbench::Client operatorClient(port, QHostAddress(fromGuessers ? QStringLiteral("127.0.0.1")
                                                                            : QStringLiteral("127.0.0.2")),
                                            120000);
            const std::optional<QCborMap> hello =
                operatorClient.connected() ? operatorClient.helloAnswer() : std::nullopt;
            const bool connected = rawbench::isOk(hello);
            // After a failed handshake its own answer stands in for the login's, so the check
            // below counts the failure and prints its reason.
            const std::optional<QCborMap> answer =
                connected ? operatorClient.login(clientbench::kOperator, clientbench::operatorPassword()) : hello;
            const double ms = timer.nsecsElapsed() / 1e6;
            latencies.push_back(ms);
            (fromGuessers ? sameAddress : otherAddress).push_back(ms);
            if (!rawbench::isOk(answer)) {
                ++failedLogins;
                std::printf("real login %d failed: %s\n", i + 1, qUtf8Printable(rawbench::errorOf(answer)));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Read before stop is set, which keeps the wait for guesses still under way out of the
        // rates.
        const double seconds = burst.nsecsElapsed() / 1e9;
        stop = true;
        for (std::thread &t : guessers)
            t.join();

        std::printf("%d guessing connections for %.1f s: %.1f guesses/s verified (answered 口令不正确), %.1f/s "
                    "turned away at once by the throttle, %lld connections broken\n",
                    kGuessers, seconds, double(verified.load()) / seconds, double(turnedAway.load()) / seconds,
                    broken.load());
        for (auto it = breakReasons.cbegin(); it != breakReasons.cend(); ++it)
            std::printf("  %d broken: %s\n", it.value(), qUtf8Printable(it.key()));
        std::printf("real operator, %d logins: p50 %.0f ms, max %.0f ms, %d failed; from the guessers' address "
                    "p50 %.0f ms, max %.0f ms; from another address p50 %.0f ms, max %.0f ms\n",
                    kRealLogins, bench::percentile(latencies, 0.5), bench::percentile(latencies, 1.0), failedLogins,
                    bench::percentile(sameAddress, 0.5), bench::percentile(sameAddress, 1.0), bench::percentile(otherAddress, 0.5),
                    bench::percentile(otherAddress, 1.0));
        // The slowest of all ten logins is judged, in seconds against a budget of 1: 850 ms gives
        // 0.85. Failed logins are included in the latencies and also make the run return 1.
        bench::result("login_burst", bench::percentile(latencies, 1.0) / 1000.0, 1.0);
        return failedLogins == 0 ? 0 : 1;
    } catch (const AppError &e) {
        std::printf("login_burst failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
