// Quenby, the client program: splash, the start-up windows, then the main window,
// whose first showing runs the login.
#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "Error.h"
#include "HelpKey.h"
#include "QueryWindows.h"
#include "DisabledText.h"
#include "QtChinese.h"
#include "ReportingApplication.h"
#include "ShellImages.h"
#include "Startup.h"
#include "OptionParser.h"
#include "SocketConnection.h"
#include "TMainForm.h"
#include "WindowLook.h"

#include <memory>
#include <optional>

namespace {
// Read before the window system starts, so --help and --version work without a
// display. The program takes no options of its own; the window system's are let
// through for it to read.
std::optional<int> readCommandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    OptionParser parser(QStringLiteral("Quenby"), QStringLiteral("Quenby [选项]"),
                        QStringLiteral("销售管理客户端：登录时输入服务器地址（主机[:端口]）。"));
    parser.passThrough({QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
                        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
                        QStringLiteral("qwindowicon"), QStringLiteral("display"), QStringLiteral("geometry"),
                        QStringLiteral("style"), QStringLiteral("stylesheet"), QStringLiteral("session"),
                        QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("screen")},
                       true);
    parser.passThrough({QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                        QStringLiteral("dograb"), QStringLiteral("sync")},
                       false);
    ClientTls tls;
    addClientTlsOptions(parser, tls);
    parser.epilogue(QStringLiteral("也接受 Qt 的窗口系统选项，例如 -platform、-style、-display。"));
    const std::optional<int> status = parser.process(arguments);
    // The login connects with it.
    SocketConnection::setDefaultTls(tls);
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    if (const std::optional<int> status = readCommandLine(argc, argv))
        return *status;
    ReportingApplication app(argc, argv);
    QtChinese::install(app);
    DisabledText::useForApplication();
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
    HelpKey::install();

    mainForm->showMaximized();
    return app.exec();
}
