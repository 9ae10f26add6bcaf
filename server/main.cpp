// Brontide: the sales server. Serves sale.db to Quenby clients over TCP, one thread and
// one server object per connection; a console window lists the connected clients when
// built with the user interface and a display is present.
#include "AdminCommands.h"
#include "CommandLine.h"
#include "Error.h"
#include "ServerApp.h"
#include "ServerLog.h"
#include "SignalWatcher.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

// The build says whether the program has its console (BRONTIDE_CONSOLE, a CMake
// option); without it the server is headless whatever the display.
#ifndef BRONTIDE_CONSOLE
#error "BRONTIDE_CONSOLE must be defined to 1 or 0 by the build"
#endif
#if BRONTIDE_CONSOLE
#include "Console.h"
#include "DisabledText.h"
#include "QtChinese.h"
#include <QApplication>
#endif

namespace {
void printError(const QString &message)
{
    std::fputs(qPrintable(QStringLiteral("Brontide：%1\n").arg(message)), stderr);
}

bool displayAvailable()
{
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

bool wantsConsole(const CommandLine &line)
{
#if BRONTIDE_CONSOLE
    return line.action == CommandLine::Action::Run && !line.options.headless && displayAvailable();
#else
    Q_UNUSED(line);
    return false;
#endif
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv, bool console)
{
#if BRONTIDE_CONSOLE
    if (console) {
        auto app = std::make_unique<QApplication>(argc, argv);
        QtChinese::install(*app); // the console's own boxes and dialogs in Chinese
        DisabledText::useForApplication();
        return app;
    }
#else
    Q_UNUSED(console);
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

int runServer(CommandLine &line, bool console)
{
    ServerApp server(line.options);
    // A stop request from the system (SIGTERM, Ctrl+C) ends the program cleanly, with
    // or without the console; the console's own close asks first.
    // exit(), not quit(): windows get no chance to veto a stop from outside.
    SignalWatcher watcher;
    QObject::connect(&watcher, &SignalWatcher::terminationRequested, qApp, [] { QCoreApplication::exit(0); });
#if BRONTIDE_CONSOLE
    // The console starts the server itself and shows a failure in an error box.
    if (console)
        return runConsole(server);
#else
    Q_UNUSED(console);
#endif
    server.start();
    QObject::connect(&server, &ServerApp::onDemandFinished, qApp, &QCoreApplication::quit);
    const int status = QCoreApplication::exec();
    qCInfo(lcServer, "服务器停止，关闭 %d 个连接", server.connectionCount());
    if (!server.closeAllConnections()) {
        // A stop must not wait on what a connection still does: the database keeps
        // every committed change and drops what was not committed.
        qCWarning(lcServer, "仍有 %d 个连接未能及时结束，服务器直接退出", server.connectionCount());
        std::fflush(stdout);
        std::_Exit(status);
    }
    return status;
}
} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    CommandLine line;
    if (const std::optional<int> status = readCommandLine(arguments, line))
        return *status;
    installServerLog(line.logLevel);
    if (!line.settingsFile.isEmpty())
        qCInfo(lcServer, "设置取自 %s（命令行上的选项优先）", qUtf8Printable(line.settingsFile));

    const bool console = wantsConsole(line);
    if (!console)
        line.options.headless = true;
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv, console);
    QCoreApplication::setApplicationName(QStringLiteral("Brontide"));
    if (line.options.databasePath.isEmpty())
        line.options.databasePath = defaultDatabasePath(QCoreApplication::applicationDirPath());

    try {
        switch (line.action) {
        case CommandLine::Action::AddOperator:
            return addOperatorCommand(line);
        case CommandLine::Action::GenerateDemo:
            return generateDemoCommand(line);
        case CommandLine::Action::RegisterUnits:
            return registerUnitsCommand(line, QCoreApplication::applicationFilePath());
        case CommandLine::Action::UnregisterUnits:
            return unregisterUnitsCommand(line);
        case CommandLine::Action::Backup:
            return backupCommand(line);
        case CommandLine::Action::CopyTo:
            return copyToCommand(line);
        case CommandLine::Action::GrantAudit:
        case CommandLine::Action::RevokeAudit:
            return auditRightCommand(line, line.action == CommandLine::Action::GrantAudit);
        case CommandLine::Action::VerifyHistory:
            return verifyHistoryCommand(line);
        case CommandLine::Action::Help:
        case CommandLine::Action::Version:
        case CommandLine::Action::Run:
            break;
        }
        return runServer(line, console);
    } catch (const AppError &error) {
        printError(error.message());
        return 1;
    }
}
