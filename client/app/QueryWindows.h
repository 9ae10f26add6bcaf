#pragma once
// Where the windows of the other client libraries plug into the shell: Quenby's
// window table (see WindowTable.h for how to add a window). Every window named here
// must exist; a missing one is a build error.
#include "Startup.h"

// Frmywyquery, Frmxsdquery, Frmkhhzquery, Frmchhzquery, Frmywyhzquery and Frmhistoryquery,
// in this order:
// created at start-up between dm and Frmlogin, owned by the main window.
QList<Startup::StartupForm> queryWindows();

// Registers the window table with MainForm: each menu item (and so each navigation
// label) that opens an editor or a query dialog.
void connectWindowCommands();
