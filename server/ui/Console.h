#pragma once
// The server's windows when an operator starts it: the console TFrmmain, the operator
// window TFrmuser (hidden) and the About box TFrmabout (hidden), in this order, after
// the server has started listening.
#include <memory>

class ServerApp;
class TFrmabout;
class TFrmmain;
class TFrmuser;

struct ConsoleWindows {
    ConsoleWindows();
    ~ConsoleWindows();
    // Destroyed in reverse order: About box, operator window, console.
    std::unique_ptr<TFrmmain> Frmmain;
    std::unique_ptr<TFrmuser> Frmuser;
    std::unique_ptr<TFrmabout> Frmabout;
};

// Starts the server (ServerApp::start, unless the caller already did), creates the
// three windows and shows the console. A confirmed close of the console first closes
// every client connection through the server, so no client is left waiting. Throws
// AppError when the server cannot start. Needs a QApplication.
std::unique_ptr<ConsoleWindows> openConsole(ServerApp &app);

// openConsole, then the event loop until the console is closed; the program's exit
// code. A server that cannot start is reported in an error box and gives 1.
int runConsole(ServerApp &app);
