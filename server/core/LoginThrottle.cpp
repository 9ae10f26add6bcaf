/*
 * Decides when a login attempt may verify its password, and remembers failures per name, per
 * address and per pair. begin() refuses an attempt or queues it and blocks its thread; grant()
 * hands out slots; the Attempt it returns gives its slot back through end(), which records the
 * outcome and calls grant() again for those still waiting. All of this state sits behind m_mutex,
 * which begin(), end() and waiting() take themselves; the other private helpers expect it to be
 * held already.
 */
#include "LoginThrottle.h"
#include "Error.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
// Past this many remembered keys, stale ones are dropped before another is added.
constexpr qsizetype kForgetAbove = 10000;
// Each verification takes an Argon2id's memory (64 MiB) while it runs.
constexpr int kMaxDefaultSlots = 8;

// The prefixes let three kinds of key share one hash. The separator keeps the two parts of a pair
// apart: without it, "ab" with "c" and "a" with "bc" would be the same key.
QString pairKey(const QString &address, const QString &name) { return QStringLiteral("p:") + address + u'\x1f' + name; }
QString nameKey(const QString &name) { return QStringLiteral("n:") + name; }
QString addressKey(const QString &address) { return QStringLiteral("a:") + address; }

qint64 secondsUntil(LoginThrottle::Clock::time_point when, LoginThrottle::Clock::time_point now)
{
    using namespace std::chrono;
    // Rounded up and at least 1, so a client that waits the seconds it was told is not early: 1.2
    // s left is shown as 2, 0.2 s as 1.
    return std::max<qint64>(1, qint64(std::ceil(duration<double>(when - now).count())));
}
} // namespace

LoginThrottle::LoginThrottle(const Limits &limits) : m_limits(limits)
{
    m_slots = limits.verifySlots > 0 ? limits.verifySlots
                                     : std::clamp(QThread::idealThreadCount(), 1, kMaxDefaultSlots);
    // At least one, so failing names still get served when there is a single slot; 5 slots give 2.
    m_suspectSlots = std::max(1, m_slots / 2);
}

LoginThrottle::Attempt::Attempt(Attempt &&other) noexcept
    : m_throttle(other.m_throttle), m_address(std::move(other.m_address)), m_name(std::move(other.m_name)),
      m_suspect(other.m_suspect), m_done(other.m_done)
{
    // The moved-from attempt lets go of the throttle, or its destructor would give the same slot
    // back a second time.
    other.m_throttle = nullptr;
}

LoginThrottle::Attempt::~Attempt()
{
    // Reached without an outcome, for instance when an exception unwinds the login: the slot is
    // freed and no record changes.
    if (m_throttle && !m_done)
        m_throttle->end(m_address, m_name, m_suspect, 0);
}

void LoginThrottle::Attempt::succeeded()
{
    if (m_done)
        return;
    m_done = true;
    m_throttle->end(m_address, m_name, m_suspect, 1);
}

void LoginThrottle::Attempt::failed()
{
    if (m_done)
        return;
    m_done = true;
    m_throttle->end(m_address, m_name, m_suspect, -1);
}

std::optional<QString> LoginThrottle::holdOf(const QString &address, const QString &name,
                                             const Clock::time_point now) const
{
    // A lock-out says more than a wait, and the longest of either is what counts.
    Clock::time_point lockedUntil = now, notBefore = now;
    // Each of the three keys can hold the attempt back on its own; the latest time among them
    // wins.
    for (const QString &key : {addressKey(address), nameKey(name), pairKey(address, name)}) {
        const auto it = m_records.constFind(key);
        if (it == m_records.cend())
            continue;
        lockedUntil = std::max(lockedUntil, it->lockedUntil);
        notBefore = std::max(notBefore, it->notBefore);
    }
    if (now < lockedUntil)
        return QStringLiteral("登录失败次数过多，已暂时锁定，请 %1 分钟后再试")
            .arg((secondsUntil(lockedUntil, now) + 59) / 60);
    if (now < notBefore)
        return QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(secondsUntil(notBefore, now));
    return std::nullopt;
}

bool LoginThrottle::nameIsFailing(const QString &name, const Clock::time_point now) const
{
    const auto it = m_records.constFind(nameKey(name));
    return it != m_records.cend() && it->failures > 0
           && (now - it->lastFailure <= m_limits.forgetAfter || now < it->lockedUntil);
}

LoginThrottle::Attempt LoginThrottle::begin(const QString &address, const QString &name)
{
    std::unique_lock lock(m_mutex);
    const Clock::time_point now = m_now();
    if (const std::optional<QString> refusal = holdOf(address, name, now))
        throw AppError(*refusal);
    // Many logins of a name that is not failing (a shared name at the start of a
    // shift) all wait their turn; a failing name's queue stays short.
    int &waitingOfName = m_waitingPerName[name];
    if (waitingOfName >= m_limits.maxWaitingPerName && nameIsFailing(name, now))
        throw AppError(QStringLiteral("同一操作员的登录请求过多，请稍后再试"));
    // Counted before grant() runs, because takeNext() and removeWaiter() each take one off again
    // when the waiter leaves its line.
    ++waitingOfName;
    Waiter waiter;
    waiter.address = address;
    waiter.name = name;
    std::deque<Waiter *> &line = m_waiting[address];
    // Only the first waiter of an address adds it to the turns, so an address stands there once
    // however many attempts it has queued.
    if (line.empty())
        m_turns.push_back(address);
    line.push_back(&waiter);
    grant();
    // grant() may already have served this waiter, in which case the condition holds at once and
    // nothing blocks. When the wait returns, the waiter is out of its line, so no pointer to this
    // stack object is left behind.
    waiter.wake.wait(lock, [&] { return waiter.granted || !waiter.refusal.isEmpty(); });
    if (!waiter.granted)
        throw AppError(waiter.refusal);
    return Attempt(this, address, name, waiter.suspect);
}

int LoginThrottle::waiting() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const std::deque<Waiter *> &line : m_waiting)
        count += int(line.size());
    return count;
}

void LoginThrottle::grant()
{
    const Clock::time_point now = m_now();
    // Failures recorded while they waited may hold some waiters back now: they leave
    // without costing a verification.
    QList<Waiter *> heldBack;
    // Collected first and removed afterwards, since removeWaiter() changes the very hash and lines
    // this loop walks.
    for (const std::deque<Waiter *> &line : std::as_const(m_waiting)) {
        for (Waiter *waiter : line) {
            if (std::optional<QString> refusal = holdOf(waiter->address, waiter->name, now)) {
                waiter->refusal = *refusal;
                heldBack.append(waiter);
            }
        }
    }
    for (Waiter *waiter : std::as_const(heldBack)) {
        removeWaiter(waiter);
        // Notified with the mutex held: the waiting thread cannot return and destroy its condition
        // variable before this call is over.
        waiter->wake.notify_one();
    }

    while (m_verifying < m_slots) {
        // Clean names come first. A failing name is considered only when no clean one waits and
        // its group is below its share, so with 8 slots at most 4 verify failing names. Slots may
        // therefore stay free while failing names queue.
        Waiter *next = takeNext(false, now);
        const bool suspect = !next && m_verifyingSuspect < m_suspectSlots;
        if (suspect)
            next = takeNext(true, now);
        if (!next)
            break;
        next->granted = true;
        next->suspect = suspect;
        ++m_verifying;
        if (suspect)
            ++m_verifyingSuspect;
        next->wake.notify_one();
    }
}

LoginThrottle::Waiter *LoginThrottle::takeNext(bool suspectGroup, const Clock::time_point now)
{
    for (auto turn = m_turns.begin(); turn != m_turns.end(); ++turn) {
        // A copy, because the entry it comes from is erased below while the address is still
        // needed.
        const QString address = *turn;
        std::deque<Waiter *> &line = m_waiting[address];
        // The first waiter of the wanted group, which may stand behind others of the same address
        // that belong to the other group. An address with no match keeps its place in the turns.
        const auto found = std::find_if(line.begin(), line.end(), [&](const Waiter *waiter) {
            return nameIsFailing(waiter->name, now) == suspectGroup;
        });
        if (found == line.end())
            continue;
        Waiter *waiter = *found;
        line.erase(found);
        // Served: the address goes to the back of the turns, or leaves them.
        m_turns.erase(turn);
        if (line.empty())
            m_waiting.remove(address);
        else
            m_turns.push_back(address);
        // Names with nobody waiting are dropped, so the hash does not grow with each name ever
        // tried.
        if (--m_waitingPerName[waiter->name] <= 0)
            m_waitingPerName.remove(waiter->name);
        return waiter;
    }
    return nullptr;
}

void LoginThrottle::removeWaiter(Waiter *waiter)
{
    const auto line = m_waiting.find(waiter->address);
    if (line != m_waiting.end()) {
        line->erase(std::remove(line->begin(), line->end(), waiter), line->end());
        if (line->empty()) {
            m_waiting.erase(line);
            m_turns.erase(std::remove(m_turns.begin(), m_turns.end(), waiter->address), m_turns.end());
        }
    }
    if (--m_waitingPerName[waiter->name] <= 0)
        m_waitingPerName.remove(waiter->name);
}

// Takes the mutex itself, so an Attempt must not end on a thread that already holds it. A positive
// outcome is a success, a negative one a failure, and 0 records nothing.
void LoginThrottle::end(const QString &address, const QString &name, bool suspect, int outcome)
{
    std::lock_guard lock(m_mutex);
    --m_verifying;
    if (suspect)
        --m_verifyingSuspect;
    const Clock::time_point now = m_now();
    if (outcome > 0) {
        // The address keeps its failures: one good login does not wipe out the guesses made from
        // there at other names.
        m_records.remove(pairKey(address, name));
        m_records.remove(nameKey(name));
    } else if (outcome < 0) {
        if (m_records.size() > kForgetAbove)
            forgetStale(now);
        recordFailure(pairKey(address, name), KeyKind::Pair, address, name, now);
        recordFailure(nameKey(name), KeyKind::Name, address, name, now);
        recordFailure(addressKey(address), KeyKind::Address, address, name, now);
    }
    // After the outcome, so waiters that this failure holds back are turned away.
    grant();
}

void LoginThrottle::recordFailure(const QString &key, KeyKind kind, const QString &address, const QString &name,
                                  Clock::time_point now)
{
    Record &record = m_records[key];
    // Failures that are too old no longer count, so this one starts again at 1. A lock still
    // running keeps the record whatever its age.
    if (record.failures > 0 && now - record.lastFailure > m_limits.forgetAfter && now >= record.lockedUntil)
        record = Record();
    ++record.failures;
    record.lastFailure = now;
    const int freeFailures = kind == KeyKind::Pair   ? m_limits.pairFreeFailures
                             : kind == KeyKind::Name ? m_limits.nameFreeFailures
                                                     : m_limits.addressFreeFailures;
    const int lockAfter = kind == KeyKind::Pair   ? m_limits.pairLockAfter
                          : kind == KeyKind::Name ? m_limits.nameLockAfter
                                                  : m_limits.addressLockAfter;
    if (record.failures > freeFailures) {
        // With the default limits a pair's 4th failure waits 1 s, the 5th 2 s and the 9th 32 s;
        // the 10th would give 64 s and is cut to 60 s. The bound of 20 keeps the shift from
        // overflowing at high counts.
        const int doublings = std::min(record.failures - freeFailures - 1, 20);
        const auto delay = std::min<std::chrono::milliseconds>(m_limits.firstDelay * (1LL << doublings),
                                                               m_limits.maxDelay);
        record.notBefore = now + delay;
    }
    // Equality sets the lock once: attempts already verifying when it falls may still fail, and
    // these do not push its end further out.
    if (record.failures == lockAfter) {
        record.lockedUntil = now + m_limits.lockFor;
        const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(m_limits.lockFor).count();
        if (kind == KeyKind::Address)
            qWarning("地址 %s 登录失败 %d 次，锁定 %lld 分钟", qUtf8Printable(address), record.failures, minutes);
        else if (kind == KeyKind::Name)
            qWarning("操作员“%s”登录失败 %d 次，锁定 %lld 分钟", qUtf8Printable(name), record.failures, minutes);
        else
            qWarning("操作员“%s”自地址 %s 登录失败 %d 次，锁定 %lld 分钟", qUtf8Printable(name), qUtf8Printable(address),
                     record.failures, minutes);
    } else if (kind == KeyKind::Pair && record.failures > freeFailures) {
        qWarning("操作员“%s”自地址 %s 连续登录失败 %d 次", qUtf8Printable(name), qUtf8Printable(address),
                 record.failures);
    }
}

void LoginThrottle::forgetStale(Clock::time_point now)
{
    // The same test by which recordFailure() restarts a count, so no failure that would still
    // count is lost.
    m_records.removeIf([&](const QHash<QString, Record>::iterator &it) {
        return now - it->lastFailure > m_limits.forgetAfter && now >= it->lockedUntil;
    });
}
