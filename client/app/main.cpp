// Quenby, the client program: splash, the start-up windows, then the main window,
// whose first showing runs the login.
#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "Error.h"
#include "QueryWindows.h"
#include "ReportingApplication.h"
#include "ShellImages.h"
#include "Startup.h"
#include "TMainForm.h"
#include "WindowLook.h"

#include <memory>

int main(int argc, char **argv)
{
    ReportingApplication app(argc, argv);
    // The title of every plain message box.
    QCoreApplication::setApplicationName(Startup::programTitle(QString::fromLocal8Bit(argv[0])));
    QApplication::setFont(WindowLook::songTi(9));
    QApplication::setWindowIcon(ShellImages::programIcon());

    try {
        Startup::createStartupForms(Startup::shellStartupForms(queryWindows()));
    } catch (const std::exception &error) {
        const auto *appError = dynamic_cast<const AppError *>(&error);
        Dialogs::reportError(appError ? appError->message() : QString::fromLocal8Bit(error.what()));
        delete MainForm;
        return 1;
    }
    // Everything else belongs to the main window and goes with it.
    std::unique_ptr<TMainForm> mainForm(MainForm);
    connectWindowCommands();

    mainForm->showMaximized();
    return app.exec();
}
