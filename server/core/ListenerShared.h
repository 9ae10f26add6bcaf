#pragma once
// What every connection of one listener shares: the stop flag, the watch that stops
// the statements of clients that left or of a server that stops, the login throttle
// and the connection that commits saves together. Thread-safe.
#include "LoginThrottle.h"
#include "RequestWatch.h"
#include "SaveBatcher.h"
#include "ServerOptions.h"

#include <QSslConfiguration>
#include <atomic>
#include <optional>

struct ListenerShared {
    // Once set, long answers stop and connections close at the next chance.
    std::atomic_bool stopping{false};
    RequestWatch watch;
    LoginThrottle throttle;
    // Set: every connection is TLS with this certificate and key; plain ones are refused.
    std::optional<QSslConfiguration> tls;

    // Opens its connections on the first save; used where the database batches saves.
    SaveBatcher saves;

    explicit ListenerShared(const ServerOptions &options)
        : throttle(options.loginLimits),
          saves(options.databasePath, DatabaseLimits{options.statementTimeoutMs, options.deleteAudited})
    {
    }
};
