#pragma once
// The server's side of systemd: the listening socket handed to a service started on
// demand (socket activation), and the service manager told when the server is ready
// and when it stops (Type=notify). Outside systemd every call here does nothing.
#include <QString>
#include <optional>

// The first inherited listening descriptor when systemd passed sockets to this
// process, else nothing. Clears the variables so child processes do not take the
// socket as theirs; further sockets are ignored with a warning.
std::optional<int> takeInheritedListeningSocket();

// READY=1 with a status line for `systemctl status`.
void notifyReady(const QString &status);
// STOPPING=1: the server has begun to end its connections.
void notifyStopping();
