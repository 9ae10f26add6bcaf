#pragma once
// Settings of one running server: where it listens, which database it serves and the
// limits it applies to every connection. Filled from the command line by the program;
// tests fill it directly.
#include "Frame.h"
#include "Protocol.h"

#include <QHostAddress>
#include <QString>

struct ServerOptions {
    quint16 port = proto::kDefaultPort;          // 0: any free port (tests)
    QHostAddress listenAddress = QHostAddress::Any;
    QString databasePath;                        // handed to Database::open per connection
    quint32 maxFrameBytes = kDefaultMaxFrameBytes;
    int loginFailureDelayMs = 1000;              // makes password guessing slow
    bool headless = false;                       // no console window; registry changes on stdout
    bool onDemand = false;                       // started by socket activation
    bool quickCheck = true;                      // read every page of the database at start
    // Started on demand, the server ends when its last connection closes, or after this
    // long when no connection arrives at all.
    int onDemandIdleTimeoutMs = 5 * 60 * 1000;
};
