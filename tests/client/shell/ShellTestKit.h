#pragma once
// Shared set-up of the shell's window tests: settings in a temporary folder (with
// the start-up pause off), the application's ending recorded instead of performed,
// the start-up windows created as the program creates them, and a way to drive the
// modal login dialog from inside its own event loop; and a real server for them to
// log in to.
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <utility>

class ServerThread;
struct ServerOptions;
class TFrmlogin;

class ShellTestKit {
public:
    ShellTestKit();
    ~ShellTestKit();

    // name -> password of the operators in the server's database: ServerThread's own
    // operator, then a second one.
    static const QList<std::pair<QString, QString>> &operators();
    // A real server on a thread of its own whose database holds every one of operators();
    // `adjust` changes its settings before it starts.
    static std::unique_ptr<ServerThread> startServer(const std::function<void(ServerOptions &)> &adjust = {});

    // Per test: forget an earlier ending; per suite the settings folder stays.
    void resetEnding();
    void setSetting(const QString &key, const QVariant &value);

    // MainForm, AboutBox, dm, Frmlogin and Frmchangepassword, through the start-up
    // code, with the automatic login of the first showing turned off.
    static void createShellForms();
    // Deletes the main window (and with it every window it owns) and closes any
    // other window a test left open.
    static void destroyShellForms();

    // Runs the main window's login flow; `drive` runs inside the login dialog's event
    // loop and should close it. A watchdog closes the dialog after a few seconds so a
    // failing test cannot hang. Returns false when the watchdog had to step in.
    static bool runLoginFlow(const std::function<void(TFrmlogin *)> &drive);
    // Drives the dialog to a connect, picks the name and types the password.
    static void connectAndFill(TFrmlogin *dialog, const QString &address, const QString &name,
                               const QString &password);

private:
    QTemporaryDir m_settingsDir;
};
