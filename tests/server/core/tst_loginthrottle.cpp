// The login throttle on a clock stepped by hand: delays that grow per name and
// address, lock-outs per pair, name and address, what a success forgets, and the
// turns addresses take at verification. Then the same rules through a real server.
#include "LoginThrottle.h"
#include "NetFixture.h"

#include <QTest>

#include <mutex>
#include <thread>

using namespace net;
using namespace std::chrono_literals;

namespace {
LoginThrottle::Limits smallLimits()
{
    LoginThrottle::Limits limits;
    limits.pairFreeFailures = 2;
    limits.nameFreeFailures = 4;
    limits.addressFreeFailures = 6;
    limits.pairLockAfter = 5;
    limits.nameLockAfter = 8;
    limits.addressLockAfter = 12;
    limits.firstDelay = 1s;
    limits.maxDelay = 60s;
    limits.lockFor = 10min;
    limits.forgetAfter = 10min;
    limits.verifySlots = 8;
    return limits;
}

struct SteppedClock {
    LoginThrottle::Clock::time_point now = LoginThrottle::Clock::time_point() + 1000h;
};

// The refusal text of one attempt, empty when it was let through (and then failed or
// succeeded as asked).
QString attempt(LoginThrottle &throttle, const QString &address, const QString &name, bool right = false)
{
    try {
        LoginThrottle::Attempt a = throttle.begin(address, name);
        if (right)
            a.succeeded();
        else
            a.failed();
        return {};
    } catch (const AppError &refusal) {
        return refusal.message();
    }
}
} // namespace

class tst_LoginThrottle : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void delayGrowsAndPasses();
    void successForgetsNameAndPair();
    void addressesTakeTurns();
    void serverHoldsGuessingBack();
};

void tst_LoginThrottle::refusals_data()
{
    // Failures first (address, name), then one attempt and what it meets.
    using Failures = QList<std::pair<QString, QString>>;
    QTest::addColumn<Failures>("failures");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");

    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
    const QString zs = QStringLiteral("张三"), ls = QStringLiteral("李四");
    auto repeated = [](int count, const QString &address, const QString &name) {
        return Failures(count, {address, name});
    };
    auto spread = [](int count, const QString &name) {
        Failures f;
        for (int i = 0; i < count; ++i)
            f.append({QStringLiteral("10.1.0.%1").arg(i), name});
        return f;
    };
    auto sprayed = [](int count, const QString &address) {
        Failures f;
        for (int i = 0; i < count; ++i)
            f.append({address, QStringLiteral("名%1").arg(i)});
        return f;
    };
    QTest::newRow("free failures pass") << repeated(2, a, zs) << a << zs << QString();
    QTest::newRow("past the free failures the pair waits") << repeated(3, a, zs) << a << zs << QStringLiteral("秒后再试");
    QTest::newRow("another operator from there goes on") << repeated(3, a, zs) << a << ls << QString();
    QTest::newRow("the operator from elsewhere goes on") << repeated(3, a, zs) << b << zs << QString();
    QTest::newRow("guessing one name from many places") << spread(5, zs) << b << zs << QStringLiteral("秒后再试");
    QTest::newRow("a name guessed from many places locks") << spread(8, zs) << b << zs << QStringLiteral("已暂时锁定");
    QTest::newRow("many names from one address") << sprayed(7, a) << a << ls << QStringLiteral("秒后再试");
    QTest::newRow("spraying locks the address") << sprayed(12, a) << a << ls << QStringLiteral("已暂时锁定");
    QTest::newRow("spraying leaves other addresses alone") << sprayed(12, a) << b << ls << QString();
}

void tst_LoginThrottle::refusals()
{
    using Failures = QList<std::pair<QString, QString>>;
    QFETCH(Failures, failures);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(QString, refusal);

    LoginThrottle throttle(smallLimits());
    SteppedClock clock;
    throttle.setClock([&] { return clock.now; });
    for (const auto &[from, who] : failures) {
        // A minute apart: each has waited out the delay of the one before, and none is
        // old enough to be forgotten.
        clock.now += 61s;
        QCOMPARE(attempt(throttle, from, who), QString());
    }
    clock.now += 100ms;
    const QString met = attempt(throttle, address, name, true);
    if (refusal.isEmpty())
        QVERIFY2(met.isEmpty(), qPrintable(met));
    else
        QVERIFY2(met.contains(refusal), qPrintable(met));
}

void tst_LoginThrottle::delayGrowsAndPasses()
{
    LoginThrottle throttle(smallLimits());
    SteppedClock clock;
    throttle.setClock([&] { return clock.now; });
    const QString a = QStringLiteral("10.0.0.1"), zs = QStringLiteral("张三");
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QStringLiteral("登录失败次数过多，请 1 秒后再试"));
    clock.now += 1s;
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QStringLiteral("登录失败次数过多，请 2 秒后再试"));
    clock.now += 2s;
    // The fifth failure of the pair locks it, whatever the password.
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs, true), QStringLiteral("登录失败次数过多，已暂时锁定，请 10 分钟后再试"));
    clock.now += 10min;
    QCOMPARE(attempt(throttle, a, zs, true), QString());
}

void tst_LoginThrottle::successForgetsNameAndPair()
{
    LoginThrottle throttle(smallLimits());
    SteppedClock clock;
    throttle.setClock([&] { return clock.now; });
    const QString a = QStringLiteral("10.0.0.1"), zs = QStringLiteral("张三");
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs, true), QString());
    // Counting starts over: two more free failures.
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QVERIFY(!attempt(throttle, a, zs).isEmpty());
}

void tst_LoginThrottle::addressesTakeTurns()
{
    LoginThrottle::Limits limits = smallLimits();
    limits.verifySlots = 1;
    LoginThrottle throttle(limits);
    std::optional<LoginThrottle::Attempt> first(throttle.begin(QStringLiteral("10.0.0.1"), QStringLiteral("名0")));

    std::mutex mutex;
    QStringList served;
    std::vector<std::thread> waiters;
    auto wait = [&](const QString &address, const QString &label, int waitingBefore) {
        waiters.emplace_back([&, address, label] {
            LoginThrottle::Attempt a = throttle.begin(address, label);
            std::lock_guard lock(mutex);
            served.append(label);
            a.failed();
        });
        QVERIFY(waitUntil([&] { return throttle.waiting() == waitingBefore + 1; }));
    };
    // A flood from one address queues first; an operator elsewhere comes after it.
    wait(QStringLiteral("10.0.0.1"), QStringLiteral("猜1"), 0);
    wait(QStringLiteral("10.0.0.1"), QStringLiteral("猜2"), 1);
    wait(QStringLiteral("10.0.0.1"), QStringLiteral("猜3"), 2);
    wait(QStringLiteral("10.0.0.9"), QStringLiteral("操作员"), 3);
    first.reset();
    for (std::thread &t : waiters)
        t.join();
    QCOMPARE(served, (QStringList{QStringLiteral("猜1"), QStringLiteral("操作员"), QStringLiteral("猜2"),
                                  QStringLiteral("猜3")}));
}

void tst_LoginThrottle::serverHoldsGuessingBack()
{
    TestServer server([](ServerOptions &options) {
        options.loginLimits.pairFreeFailures = 2;
        options.loginLimits.firstDelay = 60s;
    });
    RawClient guesser(server.port());
    QVERIFY(isOk(guesser.hello()));
    const auto &[name, password] = seedOperators().at(0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(errorOf(guesser.login(name, QStringLiteral("猜%1").arg(i))), QStringLiteral("口令不正确"));
    // Now even the right password waits; the conversation goes on.
    QVERIFY(errorOf(guesser.login(name, password)).contains(QStringLiteral("秒后再试")));
    QVERIFY(isOk(guesser.call(QStringLiteral("GetSysTime"), QCborArray{QString()})));
    // Another operator at the same address logs in as usual.
    RawClient other(server.port());
    QVERIFY(other.open(1));
}

QTEST_GUILESS_MAIN(tst_LoginThrottle)
#include "tst_loginthrottle.moc"
