#include "LoginThrottle.h"
#include "Error.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
// Past this many remembered keys, stale ones are dropped before another is added.
constexpr qsizetype kForgetAbove = 10000;

QString pairKey(const QString &address, const QString &name) { return QStringLiteral("p:") + address + u'\x1f' + name; }
QString nameKey(const QString &name) { return QStringLiteral("n:") + name; }
QString addressKey(const QString &address) { return QStringLiteral("a:") + address; }

qint64 secondsUntil(LoginThrottle::Clock::time_point when, LoginThrottle::Clock::time_point now)
{
    using namespace std::chrono;
    return std::max<qint64>(1, qint64(std::ceil(duration<double>(when - now).count())));
}
} // namespace

LoginThrottle::LoginThrottle(const Limits &limits) : m_limits(limits)
{
    m_slots = limits.verifySlots > 0 ? limits.verifySlots : std::max(1, QThread::idealThreadCount() / 2);
}

LoginThrottle::Attempt::Attempt(Attempt &&other) noexcept
    : m_throttle(other.m_throttle), m_address(std::move(other.m_address)), m_name(std::move(other.m_name)),
      m_done(other.m_done)
{
    other.m_throttle = nullptr;
}

LoginThrottle::Attempt::~Attempt()
{
    if (m_throttle && !m_done)
        m_throttle->end(m_address, m_name, 0);
}

void LoginThrottle::Attempt::succeeded()
{
    if (m_done)
        return;
    m_done = true;
    m_throttle->end(m_address, m_name, 1);
}

void LoginThrottle::Attempt::failed()
{
    if (m_done)
        return;
    m_done = true;
    m_throttle->end(m_address, m_name, -1);
}

void LoginThrottle::refuseIfHeld(const QStringList &keys, const Clock::time_point now) const
{
    // A lock-out says more than a wait, and the longest of either is what counts.
    Clock::time_point lockedUntil = now, notBefore = now;
    for (const QString &key : keys) {
        const auto it = m_records.constFind(key);
        if (it == m_records.cend())
            continue;
        lockedUntil = std::max(lockedUntil, it->lockedUntil);
        notBefore = std::max(notBefore, it->notBefore);
    }
    if (now < lockedUntil)
        throw AppError(QStringLiteral("登录失败次数过多，已暂时锁定，请 %1 分钟后再试")
                           .arg((secondsUntil(lockedUntil, now) + 59) / 60));
    if (now < notBefore)
        throw AppError(QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(secondsUntil(notBefore, now)));
}

LoginThrottle::Attempt LoginThrottle::begin(const QString &address, const QString &name)
{
    std::unique_lock lock(m_mutex);
    const Clock::time_point now = m_now();
    refuseIfHeld({addressKey(address), nameKey(name), pairKey(address, name)}, now);
    const std::uint64_t ticket = m_nextTicket++;
    std::deque<std::uint64_t> &line = m_waiting[address];
    if (line.empty())
        m_turns.push_back(address);
    line.push_back(ticket);
    grant();
    m_slotFreed.wait(lock, [&] { return m_granted.contains(ticket); });
    m_granted.remove(ticket);
    return Attempt(this, address, name);
}

int LoginThrottle::waiting() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const std::deque<std::uint64_t> &line : m_waiting)
        count += int(line.size());
    return count;
}

void LoginThrottle::grant()
{
    bool granted = false;
    while (m_verifying < m_slots && !m_turns.empty()) {
        const QString address = m_turns.front();
        m_turns.pop_front();
        auto line = m_waiting.find(address);
        m_granted.insert(line->front());
        line->pop_front();
        ++m_verifying;
        granted = true;
        if (line->empty())
            m_waiting.erase(line);
        else
            m_turns.push_back(address);
    }
    if (granted)
        m_slotFreed.notify_all();
}

void LoginThrottle::end(const QString &address, const QString &name, int outcome)
{
    {
        std::lock_guard lock(m_mutex);
        --m_verifying;
        grant();
        const Clock::time_point now = m_now();
        if (outcome > 0) {
            m_records.remove(pairKey(address, name));
            m_records.remove(nameKey(name));
        } else if (outcome < 0) {
            if (m_records.size() > kForgetAbove)
                forgetStale(now);
            recordFailure(pairKey(address, name), KeyKind::Pair, address, name, now);
            recordFailure(nameKey(name), KeyKind::Name, address, name, now);
            recordFailure(addressKey(address), KeyKind::Address, address, name, now);
        }
    }
}

void LoginThrottle::recordFailure(const QString &key, KeyKind kind, const QString &address, const QString &name,
                                  Clock::time_point now)
{
    Record &record = m_records[key];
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
        const int doublings = std::min(record.failures - freeFailures - 1, 20);
        const auto delay = std::min<std::chrono::milliseconds>(m_limits.firstDelay * (1LL << doublings),
                                                               m_limits.maxDelay);
        record.notBefore = now + delay;
    }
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
    m_records.removeIf([&](const QHash<QString, Record>::iterator &it) {
        return now - it->lastFailure > m_limits.forgetAfter && now >= it->lockedUntil;
    });
}
