#pragma once
// One connection's conversation above the framing: the handshake, the rule that only
// the login steps run before a successful Login, and the requests of docs/protocol.md.
// Not thread-safe; lives on its connection's thread.
#include "MethodCalls.h"
#include "ServerOptions.h"
#include "SessionState.h"

#include <QByteArray>
#include <QCborMap>
#include "Answers.h"
#include "RequestDecoder.h"
#include <functional>

class ConnectionRegistry;
class LoginThrottle;
class SaveBatcher;

class RequestHandler {
public:
    using PayloadSink = std::function<void(const QByteArray &payload)>;

    // `throttle` (may be null) holds back password guessing; `peerAddress` is the
    // client's address as the throttle and the log name it; `saves` (may be null)
    // commits the saves of many connections together where the database lets one
    // writer in at a time.
    RequestHandler(const ServerOptions &options, ConnectionRegistry *registry, LoginThrottle *throttle = nullptr,
                   const QString &peerAddress = {}, SaveBatcher *saves = nullptr);
    ~RequestHandler();

    // Answers one request through the sink (one payload, or a series for getRecords).
    // A failure of the request itself (AppError) is answered with {"ok": false} and the
    // conversation goes on. Throws ProtocolError when the connection must end; the
    // caller sends that message as the last answer and closes.
    void handle(const Request &request, const PayloadSink &sink);

    const SessionState &state() const { return m_state; }

private:
    QCborMap dispatch(const QString &op, const Request &request, const PayloadSink &sink, bool &answered);
    QCborMap hello(const Request &request);
    QCborMap call(const Request &request);
    QCborMap audit(const Request &request);
    void getRecords(const Request &request, const PayloadSink &sink);
    // Logs what a client asked for before logging in, then refuses it.
    [[noreturn]] void refuseBeforeLogin(const QString &what) const;

    ServerOptions m_options;
    MethodCalls m_calls;
    SaveBatcher *m_saves;
    SessionState m_state;
};
