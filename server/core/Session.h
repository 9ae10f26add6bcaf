#pragma once
// One client connection on a thread of its own: reads frames, hands each request to
// its RequestHandler and writes the answers back, streaming long fetches frame by frame
// with bounded memory. A protocol error is answered once, then the connection closes;
// nothing a client sends reaches beyond its own session.
#include "Frame.h"
#include "ServerOptions.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class ConnectionRegistry;
struct ListenerShared;
class QSocketNotifier;
class QTcpSocket;
class QTimer;
class RequestHandler;

class Session : public QObject {
    Q_OBJECT
public:
    // `shared` is what every session of a listener shares (ListenerShared.h).
    Session(qintptr descriptor, const ServerOptions &options, ConnectionRegistry *registry,
            std::shared_ptr<ListenerShared> shared);
    ~Session() override;

public slots:
    // On the session's thread: takes over the socket and starts reading.
    void start();
    // Ends the conversation cleanly (server shutdown); pending answers are sent first.
    void closeConnection();

signals:
    // The connection is gone and the session's database is closed.
    void finished();

private:
    void readAvailable();
    void processAvailable();
    void onDisconnected();
    // Why the connection ended, for its last log line; the first cause named wins.
    enum class EndReason { None, ClientClosed, Timeout, Refused, ServerStop, InternalError };
    void endBecause(EndReason reason);
    static QString endReasonText(EndReason reason);
    void sendPayload(const QByteArray &payload);
    void answerAndClose(const QString &message, EndReason reason);
    void closeGracefully();
    void finish();
    // One frame: decoded and handled; a failure of the request itself is answered.
    void handleFrame(const QByteArray &payload);
    // The limits that fit the conversation's stage (handshake, login, logged in).
    void applyStageLimits();
    void idleTimeout();
    // Encrypted server: looks at the client's first byte, then serves a TLS
    // handshake or turns a plain client away.
    void firstBytesArrived();
    void dropFirstBytesWatch();
    // Takes over the descriptor with `socket` and starts the conversation.
    void serve(QTcpSocket *socket);

    qintptr m_descriptor;
    ServerOptions m_options;
    ConnectionRegistry *m_registry;
    std::shared_ptr<ListenerShared> m_shared;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_drainTimer = nullptr;
    QTimer *m_idleTimer = nullptr;
    QSocketNotifier *m_firstBytes = nullptr;
    std::unique_ptr<RequestHandler> m_handler;
    FrameReader m_reader;
    QString m_peer;
    QElapsedTimer m_since;            // from the accept, for the log
    EndReason m_endReason = EndReason::None;
    bool m_busy = false;              // inside request handling (guards re-entry)
    bool m_disconnectPending = false; // the peer left while a request ran
    bool m_closing = false;           // no more requests are taken
    bool m_finished = false;
};
