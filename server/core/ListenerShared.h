#pragma once
// What every connection of one listener shares: the stop flag, the watch that stops
// the statements of clients that left or of a server that stops, and the login
// throttle. Thread-safe.
#include "LoginThrottle.h"
#include "RequestWatch.h"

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

    explicit ListenerShared(const LoginThrottle::Limits &loginLimits) : throttle(loginLimits) {}
};
