#pragma once
// Slows password guessing down and then stops it, without letting a burst of guesses
// hold up operators logging in. Thread-safe; one per listener.
//
// - Failed logins are counted per operator name, per client address, and per pair of
//   both; failures older than `forgetAfter` no longer count. Past a key's free
//   failures its next attempt must wait (1 s, doubling with each further failure, at
//   most `maxDelay`); past its lock-out count it is locked for `lockFor`. An attempt
//   that has to wait or is locked out is refused with a message saying when to try
//   again, without verifying anything: when it arrives, and again when its turn to
//   verify comes (failures recorded while it waited count). Lock-outs are logged.
// - A successful login forgets the failures of its name and of its pair.
// - Passwords are verified (Argon2id, slow and memory-hungry on purpose) in at most
//   `verifySlots` at a time. An attempt whose name has no recent failures goes first;
//   attempts of names that are failing take at most half the slots, so a guessing
//   burst never fills them all. Within each of the two groups addresses take turns,
//   each address's attempts in order of arrival. Only a few attempts of a failing
//   name may wait at once; more are refused at once as busy.
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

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
    int verifySlots = 0;        // 0: one per processor core
    int maxWaitingPerName = 4;  // attempts of one failing name waiting for a slot at once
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
        Attempt(LoginThrottle *throttle, QString address, QString name, bool suspect)
            : m_throttle(throttle), m_address(std::move(address)), m_name(std::move(name)), m_suspect(suspect) {}
        LoginThrottle *m_throttle;
        QString m_address;
        QString m_name;
        bool m_suspect;
        bool m_done = false;
    };

    // Lets one attempt of `name` from `address` through once a verification slot is
    // its turn, or throws AppError (the Chinese text the client shows) when it must
    // wait, is locked out or too many attempts of the name already wait.
    Attempt begin(const QString &address, const QString &name);

    // Attempts waiting for a verification slot now.
    int waiting() const;
    // Verification slots in all, and how many of them attempts of failing names may take.
    int verifySlots() const { return m_slots; }
    int suspectSlots() const { return m_suspectSlots; }

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure{};
        Clock::time_point notBefore{};
        Clock::time_point lockedUntil{};
    };
    enum class KeyKind { Pair, Name, Address };
    // One attempt waiting for its turn; lives on the waiting thread's stack.
    struct Waiter {
        QString address;
        QString name;
        std::condition_variable wake;
        bool granted = false;
        bool suspect = false;
        QString refusal; // set instead of a grant: held back while it waited
    };

    // The refusal an attempt meets now, if any.
    std::optional<QString> holdOf(const QString &address, const QString &name, Clock::time_point now) const;
    // Whether the name has failures that still count.
    bool nameIsFailing(const QString &name, Clock::time_point now) const;
    void recordFailure(const QString &key, KeyKind kind, const QString &address, const QString &name,
                       Clock::time_point now);
    void end(const QString &address, const QString &name, bool suspect, int outcome);
    void forgetStale(Clock::time_point now);
    // Hands free slots to the next waiters and turns away those now held back.
    void grant();
    // The next waiter of the group (clean or failing names), addresses taking turns;
    // removed from the line. Null when that group has nobody waiting.
    Waiter *takeNext(bool suspectGroup, Clock::time_point now);
    void removeWaiter(Waiter *waiter);

    Limits m_limits;
    std::function<Clock::time_point()> m_now = [] { return Clock::now(); };
    int m_slots = 1;
    int m_suspectSlots = 1;
    mutable std::mutex m_mutex;
    QHash<QString, Record> m_records;           // keys: "n:" name, "a:" address, "p:" address + name
    QHash<QString, std::deque<Waiter *>> m_waiting; // per address, in order of arrival
    QHash<QString, int> m_waitingPerName;
    std::deque<QString> m_turns;                // addresses with waiters, next to be served first
    int m_verifying = 0;                        // slots taken
    int m_verifyingSuspect = 0;                 // of those, by attempts of failing names
};
