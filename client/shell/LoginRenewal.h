#pragma once
// Logging in again after the link to the server was lost. Once the operator has
// logged in, a request that finds the link gone (the server restarted, say) opens a
// new one and asks for the operator's password in TFrmrelogin, then announces the
// client to the server again (GetSysTime, AddUser) and lets the request go on. The
// password is never kept: it is typed again each time.
class TMainForm;

namespace LoginRenewal {
// Sets the renewal on the main window's connection, for the operator now logged in.
void install(TMainForm &mainForm);
} // namespace LoginRenewal
