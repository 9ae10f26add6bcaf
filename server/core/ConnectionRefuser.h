#pragma once
// Turns away the connections an encrypted server has no room for, in words their
// clients can read. A TLS client cannot read a plain frame (it waits for a handshake
// and would report that the server does not speak TLS), so it gets a handshake and
// the error frame inside it; a plain client gets the plain frame as soon as its first
// byte shows what it speaks.
//
// The server is at its cap when this happens, so the work stays small and bounded: it
// runs on one thread of the refuser's own (started with the first refusal), never on
// a session's, and counts against no cap; at most kMaxAtOnce refusals are in progress,
// each ending within its deadline; beyond that a connection gets the plain frame at
// once, as on a plain server.
#include <QSslConfiguration>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>

class QObject;
class QThread;

class ConnectionRefuser {
public:
    static constexpr int kMaxAtOnce = 8;

    // `deadlineMs` bounds one refusal from its start to the close.
    ConnectionRefuser(const QSslConfiguration &tls, int deadlineMs);
    // Ends the refusals in progress (their connections close) and the thread.
    ~ConnectionRefuser();
    ConnectionRefuser(const ConnectionRefuser &) = delete;
    ConnectionRefuser &operator=(const ConnectionRefuser &) = delete;

    // Takes the descriptor over, answers `message` and closes it. Any thread. False
    // when too many refusals were in progress and the plain frame went out at once.
    bool refuse(qintptr descriptor, const QString &message);
    // Refusals taken and not yet ended.
    int inProgress() const { return m_inProgress.load(); }

private:
    class Refusal;
    struct Pending {
        qintptr descriptor;
        QString message;
    };
    // On the refuser's thread: starts a refusal for each descriptor handed over.
    void takePending();

    const QSslConfiguration m_tls;
    const int m_deadlineMs;
    std::atomic_int m_inProgress{0};
    std::mutex m_mutex; // guards the fields below
    std::deque<Pending> m_pending;
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr; // lives on m_thread; the refusals are its children
};
