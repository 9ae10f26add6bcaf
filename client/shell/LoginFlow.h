#pragma once
// The login flow of the main window's first showing: the login dialog, the password
// check on the server, then the client's identity and its announcement (GetSysTime,
// AddUser). Every ending on the way is a message and the end of the application.
class TMainForm;

namespace LoginFlow {
// Uses the global login dialog Frmlogin, and destroys it after a successful check.
void run(TMainForm &mainForm);
} // namespace LoginFlow
