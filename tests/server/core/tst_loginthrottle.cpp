// The login throttle on a clock stepped by hand: delays that grow per name and
// address, lock-outs per pair, name and address, what a success forgets, the turns
// addresses take at verification, and the priority of names that are not failing
// over guessed ones. Then the same rules through a real server.
#include "LoginThrottle.h"
#include "NetFixture.h"

#include <QTest>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace net;
using namespace std::chrono_literals;

namespace {
// Limits small enough to reach in a test, and stepped so that pair, name and address trip in that
// order: 2, 4 and 6 free failures, and 5, 8 and 12 to lock. A test picks the counter it wants by
// spreading its failures: five failures of one name from five addresses pass the name's 4 while
// each pair stands at 1.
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
        // begin throws when the attempt is refused, so a refused attempt never reaches succeeded
        // or failed below and reports no outcome. It can also block until a slot is free; here
        // each attempt ends before the function returns, so callers on one thread do not wait on
        // themselves.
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
    void priority_data();
    void priority();
    void failingNamesTakeHalfTheSlots();
    void serverHoldsGuessingBack();
    void unknownNamesCountAlike();
};

void tst_LoginThrottle::refusals_data()
{
    // Failures first (address, name), then one attempt and what it meets.
    using Failures = QList<std::pair<QString, QString>>;
    QTest::addColumn<Failures>("failures");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("right");

    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
    const QString zs = QStringLiteral("张三"), ls = QStringLiteral("李四");
    auto repeated = [](int count, const QString &address, const QString &name) {
        return Failures(count, {address, name});
    };
    // One name from a new address each time: the name's count rises while each pair and each
    // address stays at 1. The next helper is the mirror case, where only the address's count
    // rises.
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
    // The third failure is the first past the 2 free ones and starts the delay, so it is the
    // fourth attempt that gets refused.
    QTest::newRow("past the free failures the pair waits") << repeated(3, a, zs) << a << zs << QStringLiteral("秒后再试");
    // Three failures leave the address under its 6 free ones and the name under its 4, so in this
    // row and the next only the exact pair is held back.
    QTest::newRow("another operator from there goes on") << repeated(3, a, zs) << a << ls << QString();
    QTest::newRow("the operator from elsewhere goes on") << repeated(3, a, zs) << b << zs << QString();
    QTest::newRow("guessing one name from many places") << spread(5, zs) << b << zs << QStringLiteral("秒后再试");
    QTest::newRow("a name guessed from many places locks") << spread(8, zs) << b << zs << QStringLiteral("已暂时锁定");
    // Seven failures pass the address's 6 free ones, and 李四 is not among the sprayed names, so the
    // refusal comes from the address alone.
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
    // Well inside the shortest delay of 1 s, so a delay begun by the last failure is still
    // running.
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
    // The fourth failure doubles the wait from 1 s to 2 s. The step before it was exactly 1 s, so
    // an attempt at the very moment the delay ends is let through.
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
    // If the two failures before the success still counted, the first one after it would be the
    // third and start a delay, and this attempt would already be refused.
    QCOMPARE(attempt(throttle, a, zs), QString());
    QCOMPARE(attempt(throttle, a, zs), QString());
    QVERIFY(!attempt(throttle, a, zs).isEmpty());
}

void tst_LoginThrottle::addressesTakeTurns()
{
    LoginThrottle::Limits limits = smallLimits();
    limits.verifySlots = 1;
    LoginThrottle throttle(limits);
    // Holding this attempt keeps the only slot taken, so everything begun after it has to queue.
    // The optional lets the test give the slot back at a chosen moment.
    std::optional<LoginThrottle::Attempt> first(throttle.begin(QStringLiteral("10.0.0.1"), QStringLiteral("名0")));

    std::mutex mutex;
    QStringList served;
    std::vector<std::thread> waiters;
    auto wait = [&](const QString &address, const QString &label, int waitingBefore) {
        waiters.emplace_back([&, address, label] {
            LoginThrottle::Attempt a = throttle.begin(address, label);
            // The label is noted before failed() ends the attempt, while the only slot is still
            // held, so the list has the order in which the attempts were let through.
            std::lock_guard lock(mutex);
            served.append(label);
            a.failed();
        });
        // Waiting until the throttle counts this thread fixes the order of arrival; threads
        // started back to back could queue in any order.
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

namespace {
using Who = std::pair<QString, QString>; // address, name
struct Queued {
    QString label;
    QString address;
    QString name;
};
} // namespace
// Needed for QTest to carry QList<Queued> in a data column.
Q_DECLARE_METATYPE(QList<Queued>)

void tst_LoginThrottle::priority_data()
{
    // With one verification slot: failures recorded first, then an attempt that holds
    // the slot, then attempts that queue in this order. Every attempt that is let
    // through fails, unless `right`. Served: the order the queued ones were let
    // through; refused: the queued ones turned away without a verification (any
    // order), and what they met.
    QTest::addColumn<QList<Who>>("failures");
    QTest::addColumn<Who>("holder");
    QTest::addColumn<QList<Queued>>("queued");
    QTest::addColumn<QStringList>("served");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("right");

    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2");
    const QString guessed = QStringLiteral("会计"), clean = QStringLiteral("张三"), other = QStringLiteral("李四");
    auto guesses = [&](int count, const QString &address) {
        QList<Queued> q;
        for (int i = 1; i <= count; ++i)
            q.append({QStringLiteral("猜%1").arg(i), address, guessed});
        return q;
    };
    auto spreadGuesses = [&](int count) {
        QList<Queued> q;
        for (int i = 1; i <= count; ++i)
            q.append({QStringLiteral("猜%1").arg(i), QStringLiteral("10.2.0.%1").arg(i), guessed});
        return q;
    };
    const QList<Who> oneFailure{{a, guessed}};

    // The recorded failure and the holder's make 2, still free. The clean name is served first,
    // then 猜1 fails as the third and starts a delay, and since the clock stands still 猜2 is
    // refused while it waits.
    QTest::newRow("a clean name at the guessers' address goes first")
        << oneFailure << Who{a, guessed} << (guesses(2, a) << Queued{QStringLiteral("操作员"), a, clean})
        << QStringList{QStringLiteral("操作员"), QStringLiteral("猜1")} << QStringList{QStringLiteral("猜2")}
        << QStringLiteral("秒后再试") << false;
    QTest::newRow("a clean name from elsewhere goes first")
        << oneFailure << Who{a, guessed} << (guesses(2, a) << Queued{QStringLiteral("操作员"), b, clean})
        << QStringList{QStringLiteral("操作员"), QStringLiteral("猜1")} << QStringList{QStringLiteral("猜2")}
        << QStringLiteral("秒后再试") << false;
    QTest::newRow("clean names keep their order of arrival")
        << oneFailure << Who{a, guessed}
        << (guesses(1, a) << Queued{QStringLiteral("甲"), a, clean} << Queued{QStringLiteral("乙"), a, other})
        << QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("猜1")} << QStringList{}
        << QString() << false;
    // The pair's free failures are used up while the guesses wait: none is verified.
    QTest::newRow("the guessed name still gets held back")
        << QList<Who>{{a, guessed}, {a, guessed}} << Who{a, guessed} << guesses(3, a) << QStringList{}
        << QStringList{QStringLiteral("猜1"), QStringLiteral("猜2"), QStringLiteral("猜3")}
        << QStringLiteral("秒后再试") << false;
    // Spread over addresses the pairs stay free; the name's own count locks it.
    QList<Who> spread;
    for (int i = 0; i < 7; ++i)
        spread.append({QStringLiteral("10.1.0.%1").arg(i), guessed});
    QTest::newRow("the guessed name still locks out")
        << spread << Who{QStringLiteral("10.1.0.7"), guessed}
        << QList<Queued>{{QStringLiteral("猜1"), QStringLiteral("10.1.0.8"), guessed},
                         {QStringLiteral("操作员"), QStringLiteral("10.1.0.8"), clean}}
        << QStringList{QStringLiteral("操作员")} << QStringList{QStringLiteral("猜1")}
        << QStringLiteral("已暂时锁定") << false;
    // The numbers just fit: 1 recorded failure and three guesses make 4, all free for the name, so
    // 猜4 is still let through. 猜5 is turned away because too many are queued, not because of the
    // name's count.
    QTest::newRow("only a few guesses of a failing name wait")
        << QList<Who>{{QStringLiteral("10.2.0.9"), guessed}} << Who{b, other} << spreadGuesses(5)
        << QStringList{QStringLiteral("猜1"), QStringLiteral("猜2"), QStringLiteral("猜3"), QStringLiteral("猜4")}
        << QStringList{QStringLiteral("猜5")} << QStringLiteral("登录请求过多") << false;
    // A shared name at the start of a shift: every login waits its turn.
    QList<Queued> shift;
    // Six logins are more than the four waiting guesses allowed in the row above, so this shows
    // that the cap depends on the name failing.
    for (int i = 1; i <= 6; ++i)
        shift.append({QStringLiteral("班%1").arg(i), QStringLiteral("10.3.0.%1").arg(i), clean});
    QTest::newRow("logins of a name that is not failing all wait")
        << QList<Who>{} << Who{b, other} << shift
        << QStringList{QStringLiteral("班1"), QStringLiteral("班2"), QStringLiteral("班3"), QStringLiteral("班4"),
                       QStringLiteral("班5"), QStringLiteral("班6")}
        << QStringList{} << QString() << true;
}

void tst_LoginThrottle::priority()
{
    QFETCH(QList<Who>, failures);
    QFETCH(Who, holder);
    QFETCH(QList<Queued>, queued);
    QFETCH(QStringList, served);
    QFETCH(QStringList, refused);
    QFETCH(QString, refusal);
    QFETCH(bool, right);

    LoginThrottle::Limits limits = smallLimits();
    limits.verifySlots = 1;
    limits.pairFreeFailures = 2;
    LoginThrottle throttle(limits);
    SteppedClock clock;
    throttle.setClock([&] { return clock.now; });
    for (const auto &[from, who] : failures) {
        clock.now += 61s;
        QCOMPARE(attempt(throttle, from, who), QString());
    }
    // Lets any delay left by the recorded failures run out; otherwise begin would throw here
    // instead of taking the slot.
    clock.now += 61s;
    std::optional<LoginThrottle::Attempt> holding(throttle.begin(holder.first, holder.second));

    std::mutex mutex;
    QStringList servedOrder, refusedLabels, refusals;
    std::atomic<int> turnedAway{0};
    std::vector<std::thread> waiters;
    for (const Queued &q : queued) {
        // A new thread ends up either waiting or turned away, so the sum of both rises by one in
        // either case. Waiting for that before the next thread starts keeps the arrivals in the
        // order of queued.
        const int before = throttle.waiting() + turnedAway.load();
        waiters.emplace_back([&, q] {
            try {
                LoginThrottle::Attempt a = throttle.begin(q.address, q.name);
                {
                    std::lock_guard lock(mutex);
                    servedOrder.append(q.label);
                }
                if (right)
                    a.succeeded();
                else
                    a.failed();
            } catch (const AppError &e) {
                std::lock_guard lock(mutex);
                refusedLabels.append(q.label);
                refusals.append(e.message());
                ++turnedAway;
            }
        });
        QVERIFY(waitUntil([&] { return throttle.waiting() + turnedAway.load() == before + 1; }));
    }
    // The holder's failure counts toward its name and pair before the queue moves on, which the
    // rows with 2 and 7 recorded failures rely on.
    holding->failed();
    holding.reset();
    for (std::thread &t : waiters)
        t.join();

    QCOMPARE(servedOrder, served);
    // Refused threads write their labels in no fixed order, so these are sorted, while servedOrder
    // is compared as it stands.
    refusedLabels.sort();
    QCOMPARE(refusedLabels, refused);
    for (const QString &met : std::as_const(refusals))
        QVERIFY2(met.contains(refusal), qPrintable(met));
    QCOMPARE(throttle.waiting(), 0);
}

void tst_LoginThrottle::failingNamesTakeHalfTheSlots()
{
    LoginThrottle::Limits limits = smallLimits();
    limits.verifySlots = 2;
    LoginThrottle throttle(limits);
    QCOMPARE(throttle.suspectSlots(), 1);
    const QString a = QStringLiteral("10.0.0.1"), guessed = QStringLiteral("会计");
    // One failure is enough to make the name a failing one, which from then on may use only the
    // one suspect slot out of two.
    QCOMPARE(attempt(throttle, a, guessed), QString());

    std::optional<LoginThrottle::Attempt> guessing(throttle.begin(a, guessed));
    // A second guess waits although a slot is free ...
    std::atomic<bool> secondLetThrough{false};
    std::thread second([&] {
        LoginThrottle::Attempt next = throttle.begin(a, guessed);
        secondLetThrough = true;
        next.failed();
    });
    QVERIFY(waitUntil([&] { return throttle.waiting() == 1; }));
    QVERIFY(!secondLetThrough.load());
    // ... which an operator whose name is not failing takes at once.
    {
        // begin would block this thread if the operator had to queue, so getting past this line is
        // itself the check. The address is the guesser's own: the name alone makes the difference.
        LoginThrottle::Attempt operatorLogin = throttle.begin(a, QStringLiteral("张三"));
        operatorLogin.succeeded();
    }
    QCOMPARE(throttle.waiting(), 1);
    // This is the pair's second failure, still a free one, so the waiting guess is let through
    // rather than refused.
    guessing->failed();
    guessing.reset();
    second.join();
    QVERIFY(secondLetThrough.load());
}

void tst_LoginThrottle::serverHoldsGuessingBack()
{
    TestServer server([](ServerOptions &options) {
        options.loginLimits.pairFreeFailures = 2;
        // Long enough for the delay to outlast the steps below, which run in real time.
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

void tst_LoginThrottle::unknownNamesCountAlike()
{
    // A name that does not exist meets the same answers at the same attempts as one
    // that does, so guessing cannot tell them apart by the throttle either.
    TestServer server([](ServerOptions &options) {
        options.loginFailureDelayMs = 0;
        options.loginLimits.pairFreeFailures = 2;
        options.loginLimits.pairLockAfter = 4;
        // With no delay the lock is what turns attempts away, so the answers do not depend on how
        // quickly the attempts follow one another.
        options.loginLimits.firstDelay = 0s;
    });
    auto answers = [&](const QString &name) {
        RawClient guesser(server.port());
        QStringList met;
        // On a failed handshake the list holds one odd text, so the count of 4 below fails even if
        // both names met the same trouble and the lists agree.
        if (!isOk(guesser.hello()))
            return QStringList{QStringLiteral("握手失败")};
        for (int i = 0; i < 6; ++i)
            met.append(errorOf(guesser.login(name, QStringLiteral("猜%1").arg(i))));
        return met;
    };
    const QStringList known = answers(seedOperators().at(0).first);
    const QStringList unknown = answers(QStringLiteral("没有这个人"));
    QCOMPARE(unknown, known);
    // Attempts 1 to 4 are checked and fail, the fourth locks the pair, and 5 and 6 are refused.
    QCOMPARE(known.count(QStringLiteral("口令不正确")), 4);
    QVERIFY2(known.last().contains(QStringLiteral("已暂时锁定")), qPrintable(known.last()));
}

QTEST_GUILESS_MAIN(tst_LoginThrottle)
#include "tst_loginthrottle.moc"
