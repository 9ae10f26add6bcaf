#pragma once
// Slows password guessing down and then stops it, without letting a burst of guesses
// hold up operators logging in elsewhere. Thread-safe; one per listener.
//
// - Failed logins are counted per operator name, per client address, and per pair of
//   both; failures older than `forgetAfter` no longer count. Past a key's free
//   failures its next attempt must wait (1 s, doubling with each further failure, at
//   most `maxDelay`); past its lock-out count it is locked for `lockFor`. An attempt
//   that has to wait or is locked out is refused at once with a message saying when to
//   try again, without verifying anything. Lock-outs are logged.
// - A successful login forgets the failures of its name and of its pair.
// - Passwords are verified (Argon2id, slow on purpose) in at most `verifySlots` at a
//   time. Waiting attempts are served address by address in turn, each address's in
//   order of arrival, so a flood of guesses from one place waits behind itself, not
//   in front of everybody else.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

// The numbers of LoginThrottle (see above).
struct LoginLimits {
    int pairFreeFailures = 3;
    int nameFreeFailures = 10;
    int addressFreeFailures = 30;
    int pairLockAfter = 10;
    int nameLockAfter = 30;
    int addressLockAfter = 100;
    std::chrono::milliseconds firstDelay{1000};
    std::chrono::milliseconds maxDelay{60 * 1000};
    std::chrono::milliseconds lockFor{15 * 60 * 1000};
    std::chrono::milliseconds forgetAfter{15 * 60 * 1000};
    int verifySlots = 0; // 0: half the processor cores, at least one
};

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    using Limits = LoginLimits;

    explicit LoginThrottle(const Limits &limits = {});

    // Where the time comes from (tests step it by hand); steady_clock by default.
    void setClock(std::function<Clock::time_point()> now) { m_now = std::move(now); }

    // One login attempt that was let through and holds a verification slot until it
    // ends. Record its outcome with succeeded() or failed(); ending without either
    // (an error of the database) counts as neither.
    class Attempt {
    public:
        Attempt(Attempt &&other) noexcept;
        Attempt &operator=(Attempt &&) = delete;
        ~Attempt();
        void succeeded();
        void failed();

    private:
        friend class LoginThrottle;
        Attempt(LoginThrottle *throttle, QString address, QString name)
            : m_throttle(throttle), m_address(std::move(address)), m_name(std::move(name)) {}
        LoginThrottle *m_throttle;
        QString m_address;
        QString m_name;
        bool m_done = false;
    };

    // Lets one attempt of `name` from `address` through once a verification slot is
    // its turn, or throws AppError (the Chinese text the client shows) at once when it
    // must wait or is locked out.
    Attempt begin(const QString &address, const QString &name);

    // Attempts waiting for a verification slot now.
    int waiting() const;

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        Clock::time_point notBefore{};
        Clock::time_point lockedUntil{};
    };
    enum class KeyKind { Pair, Name, Address };

    void refuseIfHeld(const QStringList &keys, Clock::time_point now) const;
    void recordFailure(const QString &key, KeyKind kind, const QString &address, const QString &name,
                       Clock::time_point now);
    void end(const QString &address, const QString &name, int outcome);
    void forgetStale(Clock::time_point now);
    // Hands free slots to the next waiters, one address after another.
    void grant();

    Limits m_limits;
    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
    int m_slots = 1;
    mutable std::mutex m_mutex;
    std::condition_variable m_slotFreed;
    QHash<QString, Record> m_records;     // keys: "n:" name, "a:" address, "p:" address + name
    QHash<QString, std::deque<std::uint64_t>> m_waiting; // per address, in order of arrival
    std::deque<QString> m_turns;          // addresses with waiters, next to be served first
    QSet<std::uint64_t> m_granted;        // tickets given a slot, not yet picked up
    std::uint64_t m_nextTicket = 1;
    int m_verifying = 0;                  // slots taken (granted or verifying)
};
