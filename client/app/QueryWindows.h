#pragma once
// Where the windows of the other client libraries plug into the shell. Each is taken
// in when its header is on the include path, i.e. when its library is linked into
// Quenby. A window class TFrmX lives in TFrmX.h, declares its global reference
// `extern TFrmX *FrmX;` and is constructible from a `QWidget *owner`.
#include "Startup.h"

// Frmywyquery, Frmxsdquery and Frmkhhzquery, in this order: created at start-up
// between dm and Frmlogin, owned by the main window.
QList<Startup::StartupForm> queryWindows();

// Connects the menu items (and so the navigation labels) of MainForm that open the
// editors and the query dialogs.
void connectWindowCommands();
