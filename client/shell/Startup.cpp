/*
 * Builds a list of named creation steps and runs such a list behind a splash window. Building the
 * list creates no window; only running it does, and later steps use globals that earlier ones set.
 */
#include "Startup.h"

#include "TAboutBox.h"
#include "TFrmchangepassword.h"
#include "TFrmflash.h"
#include "TFrmlogin.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QFileInfo>
#include <memory>

namespace Startup {

QList<StartupForm> shellStartupForms(const QList<StartupForm> &queryWindows)
{
    // The lambdas read MainForm and dm when they run, not here, so MainForm must stay first and dm
    // ahead of the login and password dialogs.
    QList<StartupForm> forms{
        {QStringLiteral("MainForm"), [] { MainForm = new TMainForm; }},
        {QStringLiteral("AboutBox"), [] { AboutBox = new TAboutBox(MainForm); }},
        {QStringLiteral("dm"), [] { dm = new Tdm(MainForm->SocketConnection1, MainForm); }},
    };
    forms += queryWindows;
    forms += StartupForm{QStringLiteral("Frmlogin"), [] {
                             Frmlogin = new TFrmlogin(MainForm->SocketConnection1, dm->ClientDataSethz, MainForm);
                         }};
    forms += StartupForm{QStringLiteral("Frmchangepassword"), [] {
                             Frmchangepassword =
                                 new TFrmchangepassword(MainForm->SocketConnection1, dm->ClientDataSethz, MainForm);
                         }};
    return forms;
}

void createStartupForms(const QList<StartupForm> &forms)
{
    Frmflash = new TFrmflash;
    // Destroyed on every way out of here, a failed creation included.
    std::unique_ptr<TFrmflash> splash(Frmflash);
    Frmflash->showAndPaint();
    for (const StartupForm &form : forms)
        form.create();
}

QString programTitle(const QString &programPath)
{
    // Only the last suffix goes: "shop.v2.exe" gives "shop.v2".
    return QFileInfo(programPath).completeBaseName();
}

} // namespace Startup
