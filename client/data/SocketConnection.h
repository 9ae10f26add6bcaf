#pragma once
// The client's one link to a Brontide server object (docs/protocol.md).
//
// Every request blocks the calling thread until its answer has arrived (the client's
// user interface waits by design). A connection is used from one thread only; each
// thread that needs the server opens its own. Failures raise AppError with a message
// a person can act on: an unreachable server names the address, a refused handshake
// gives the server's reason, a request the server refuses gives the server's text.
// A request on a closed connection connects first. A link that drops or speaks
// garbage is closed and raises AppError. Once a Login call went through, a later
// request that finds the link gone (also one the server closed while the client was
// idle, say for a restart) never quietly starts a session that is not logged in: with
// a login renewal set, it opens a new link, has the renewal log it in, and is then
// sent; without one it raises "连接已断开". A request that was under way when the link
// dropped is not sent again: the server may have done it. Before login a link the
// server closed is simply opened again.
#include "ClientTls.h"
#include "Delta.h"
#include "Error.h"
#include "FetchAnswer.h"
#include "FieldDef.h"
#include "Packet.h"
#include "Params.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QCborMap;
class ProtocolError;
class QTcpSocket;

// open() reached the server, but the server turned the link down (its handshake
// answer, a connection limit, a server that only speaks TLS) or its certificate
// did not pass; the message names the cause.
class ConnectionRefused : public AppError {
public:
    using AppError::AppError;
};

// What the server says to an audit request: the invoice's audited flag and auditor as
// stored after it, or why it refused.
struct AuditAnswer {
    bool done = false;
    bool ischeck = false;
    QVariant shrname;      // null when the invoice has no auditor
    QString refusal;       // the server's word when not done
    bool conflict = false; // the invoice was changed or deleted since it was shown
};

class SocketConnection : public QObject {
    Q_OBJECT
public:
    explicit SocketConnection(QObject *parent = nullptr);
    ~SocketConnection() override;

    // "host" or "host:port"; a port in the address wins over port().
    QString address() const { return m_address; }
    void setAddress(const QString &address);
    quint16 port() const { return m_port; }
    void setPort(quint16 port);
    QString serverName() const { return m_serverName; }
    void setServerName(const QString &progId) { m_serverName = progId; }
    QString serverGuid() const { return m_serverGuid; }
    void setServerGuid(const QString &classId) { m_serverGuid = classId; }
    // Milliseconds any single wait for the server may take before the request fails.
    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // Encryption of the link (ClientTls.h); takes effect at the next open(). A new
    // connection starts with the program's default.
    const ClientTls &tls() const { return m_tls; }
    void setTls(const ClientTls &tls) { m_tls = tls; }
    static void setDefaultTls(const ClientTls &tls);

    // The host and port that open() will use (the address's port wins).
    QString host() const;
    quint16 effectivePort() const;

    bool connected() const;
    // true: open(); false: close(). Throws like open().
    void setConnected(bool on);
    // Connects and does the handshake; does nothing when already connected.
    void open();
    void close();

    // Provider requests. getRecords delivers the fields and every row to the sink.
    void getRecords(const QString &provider, const QString &commandText,
                    const ParamList &params, FetchSink &sink);
    // One packet of those rows (Packet.h), delivered the same way.
    void getPacket(const QString &provider, const QString &commandText, const ParamList &params,
                   const PacketSpec &packet, FetchSink &sink);
    // Returns the rows affected.
    qint64 execute(const QString &provider, const QString &commandText, const ParamList &params);
    ApplyResult applyUpdates(const QString &provider, const Delta &delta, int maxErrors);
    QStringList providerNames();
    ParamList getParams(const QString &provider);

    // Logs a new link in after the one the operator logged in on was lost (the shell
    // asks for the password again). Runs inside the request that found the link gone,
    // once the new link is open; raises AppError to give up, and the request then
    // fails with that error and the new link is dropped. Requests the renewal makes
    // itself go over the new link as they are. Empty: no renewal.
    void setLoginRenewal(std::function<void()> renewal) { m_loginRenewal = std::move(renewal); }

    // Audits ("audit") or un-audits ("unaudit") the one invoice that `delta` lists as
    // shown. A refusal is an answer, not an error; a failing link raises AppError.
    AuditAnswer audit(const QString &action, const Delta &delta);

    // By-name method call. args are in-out: they take the values the server returns.
    QVariant call(const QString &method, QVariantList &args);
    QVariant call(const QString &method, const QVariantList &args = {});

signals:
    void connectedChanged(bool connected);

private:
    class Link;
    void ensureOpen();
    // Whether the open link can still carry a request: the server has neither closed
    // it nor sent anything unasked (its last word before closing).
    bool linkStillUp();
    void renewLink();
    void send(const QByteArray &payload);
    QByteArray receiveFrame();
    // Reads the frames of a fetch answer into the sink.
    void receiveFetch(FetchSink &sink);
    // Sends an encoded request and returns the bytes of its answer.
    QByteArray roundTrip(const QByteArray &payload);
    // Sends an encoded request and returns its (successful) answer map; a refusal
    // raises the server's message as AppError.
    QCborMap request(const QByteArray &payload);
    [[noreturn]] void failMalformed(const ProtocolError &error);
    [[noreturn]] void failLink(const QString &reason);
    QString describeAddress() const;

    QString m_address = QStringLiteral("127.0.0.1");
    quint16 m_port = 211;
    QString m_serverName = QStringLiteral("Brontide.test");
    QString m_serverGuid = QStringLiteral("{BAE26F42-98C5-11D7-9085-0050BAF496DF}");
    int m_timeoutMs = 120000;
    ClientTls m_tls;
    std::unique_ptr<Link> m_link;
    // Set when an open link failed: requests then raise an error instead of quietly
    // starting a new session (which would not be logged in); open() clears it.
    bool m_linkLost = false;
    std::function<void()> m_loginRenewal;
    bool m_loggedIn = false; // a Login call went through on the open link
    bool m_renewing = false;
};
