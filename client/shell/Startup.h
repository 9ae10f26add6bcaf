#pragma once
// The client's start-up: the splash, then the windows that live for the whole run,
// created one after the other in a fixed order while the splash shows.
#include <QList>
#include <QString>
#include <functional>

namespace Startup {

struct StartupForm {
    QString name;                  // the global reference it sets, e.g. "AboutBox"
    std::function<void()> create;  // creates the window and sets that reference
};

// The program's windows in start-up order: MainForm, AboutBox, dm, then the three
// query windows that other parts of the client supply (Frmywyquery, Frmxsdquery,
// Frmkhhzquery, in that order, those that exist), then Frmlogin and Frmchangepassword.
// None is shown. MainForm becomes the main window; dm uses its connection.
QList<StartupForm> shellStartupForms(const QList<StartupForm> &queryWindows);

// Shows the splash Frmflash and paints it, runs every creation in order, and
// destroys the splash afterwards, also when a creation throws (the error goes on to
// the caller, which ends the program with it).
void createStartupForms(const QList<StartupForm> &forms);

// The application's title: the program file's name without its extension.
QString programTitle(const QString &programPath);

} // namespace Startup
