#pragma once
// Settings of one running server: where it listens, which database it serves and the
// limits it applies to every connection. Filled from the command line by the program;
// tests fill it directly.
#include "Frame.h"
#include "LoginThrottle.h"
#include "Protocol.h"

#include <QHostAddress>
#include <QString>

struct ServerOptions {
    quint16 port = proto::kDefaultPort;          // 0: any free port (tests)
    QHostAddress listenAddress = QHostAddress::Any;
    QString databasePath;                        // handed to Database::open per connection
    quint32 maxFrameBytes = kDefaultMaxFrameBytes;
    // Before a successful Login only small, fixed requests are taken.
    quint32 preLoginFrameBytes = 16u * 1024u;
    int handshakeTimeoutMs = 10 * 1000;          // connect to hello
    int preLoginIdleMs = 5 * 60 * 1000;          // between requests until Login succeeds
    int idleLimitMs = 0;                         // between requests after Login; 0: none
    // Connections served at once; more are refused with a message. 0: as many as the
    // process's descriptor limit allows.
    int maxConnections = 0;
    int listenBacklog = 1024;
    int loginFailureDelayMs = 1000;              // makes password guessing slow
    LoginThrottle::Limits loginLimits;           // delays and lock-outs after failed logins
    // The operator who issued an invoice may audit it too (a business of one operator).
    bool auditOwnInvoices = false;
    // An audited invoice may be deleted; when false the database refuses it.
    bool deleteAudited = true;
    // A client's statement that has run this long is stopped with an error; 0: none.
    int statementTimeoutMs = 30 * 1000;
    // PEM files of the certificate and key; both set: every connection is TLS.
    QString tlsCertificatePath;
    QString tlsKeyPath;
    bool headless = false;                       // no console window; registry changes on stdout
    bool onDemand = false;                       // started by socket activation
    bool quickCheck = true;                      // read every page of the database at start
    // Started on demand, the server ends when its last connection closes, or after this
    // long when no connection arrives at all.
    int onDemandIdleTimeoutMs = 5 * 60 * 1000;
};
