#pragma once
// Ending the program "at once" from anywhere in the client: the login dialog, the
// login flow and the menu command "退出" call endApplication(). Every running event
// loop stops and the program's exec() returns; code after the call still runs, so
// callers stop their own work themselves.
#include <functional>

namespace ApplicationEnd {
void endApplication();
// Whether endApplication() has been called in this run.
bool ending();
// Tests replace the real ending (which would stop the test's own event loop) and
// reset the flag between cases. An empty handler restores the real ending.
void setHandler(std::function<void()> handler);
void reset();
} // namespace ApplicationEnd
