#pragma once
// Socket activation: the listening socket that systemd hands to a service started on
// demand (LISTEN_PID, LISTEN_FDS; the first descriptor is 3).
#include <optional>

// The inherited listening descriptor when the variables name this process, else
// nothing. Clears the variables so child processes do not take the socket as theirs.
std::optional<int> takeInheritedListeningSocket();
