#include "Console.h"

#include "Dialogs.h"
#include "Error.h"
#include "ServerApp.h"
#include "TFrmabout.h"
#include "TFrmmain.h"
#include "TFrmuser.h"

#include <QApplication>

ConsoleWindows::ConsoleWindows() = default;

ConsoleWindows::~ConsoleWindows()
{
    Frmabout.reset();
    Frmuser.reset();
    Frmmain.reset();
}

std::unique_ptr<ConsoleWindows> openConsole(ServerApp &app)
{
    // Listening takes the place of offering the class factory: no window exists
    // before the server can accept clients. A port of 0 means not listening yet.
    if (app.port() == 0)
        app.start();

    auto windows = std::make_unique<ConsoleWindows>();
    windows->Frmmain = std::make_unique<TFrmmain>(*app.registry());
    windows->Frmuser = std::make_unique<TFrmuser>(app.options().databasePath);
    windows->Frmabout = std::make_unique<TFrmabout>();
    windows->Frmmain->setOperatorWindow(windows->Frmuser.get());
    windows->Frmmain->setAboutBox(windows->Frmabout.get());

    // Clients still connected get a clean end of their connection, not a hang.
    QObject::connect(windows->Frmmain.get(), &TFrmmain::closeConfirmed, &app, &ServerApp::closeAllConnections);
    windows->Frmmain->show();
    return windows;
}

int runConsole(ServerApp &app)
{
    std::unique_ptr<ConsoleWindows> windows;
    try {
        windows = openConsole(app);
    } catch (const AppError &error) {
        Dialogs::reportError(error.message());
        return 1;
    }
    return QApplication::exec();
}
