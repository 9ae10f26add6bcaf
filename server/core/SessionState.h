#pragma once
// What one connection holds once its handshake succeeded: its own database connection,
// its server object `test`, and the operator who logged in (empty until then).
#include "Database.h"
#include "ServerObject.h"

#include <QString>
#include <memory>

struct SessionState {
    std::unique_ptr<Database> db;
    std::unique_ptr<ServerObject> object;
    QString operatorName;
    QString peerAddress; // the client's address, for the login throttle and the log
    bool loggedIn = false;

    bool handshakeDone() const { return object != nullptr; }
};
