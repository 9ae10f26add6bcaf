// Takes the pictures in docs/ of the login dialog and the main window, against an
// in-process server: `xvfb-run -s "-screen 0 1280x800x24" shell_screenshots DOCS_DIR`.
// Not a test; built on request (target shell_screenshots).
#include "Dialogs.h"
#include "ServerThread.h"
#include "ShellTestKit.h"
#include "TFrmlogin.h"
#include "TMainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>
#include <memory>

namespace {

// The window as the X server shows it when there is one, else as Qt renders it.
QPixmap picture(QWidget *window)
{
    QTest::qWait(300); // let the window system map and paint it
    if (QScreen *screen = window->screen(); screen && QGuiApplication::platformName() == QLatin1String("xcb"))
        return screen->grabWindow(window->winId());
    return window->grab();
}

bool save(QWidget *window, const QString &path)
{
    const bool saved = picture(window).save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QDir docs(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    ShellTestKit kit;
    const std::unique_ptr<ServerThread> server = ShellTestKit::startServer();
    Dialogs::Recorder quiet; // the "请选择用户名" notice would cover the dialog
    bool ok = true;

    ShellTestKit::createShellForms();
    MainForm->showMaximized();
    const QString address = server->address();
    ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        ShellTestKit::connectAndFill(dialog, address, QStringLiteral("张三"),
                                     ShellTestKit::operators().first().second);
        ok = save(dialog, docs.filePath(QStringLiteral("login.png"))) && ok;
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    ok = !MainForm->operatorName().isEmpty() && ok;
    ok = save(MainForm, docs.filePath(QStringLiteral("mainwindow.png"))) && ok;
    ShellTestKit::destroyShellForms();
    return ok ? 0 : 1;
}
