#include "LoginFlow.h"

#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "Error.h"
#include "LoginRenewal.h"
#include "ServerCalls.h"
#include "SharedTexts.h"
#include "SocketConnection.h"
#include "TFrmlogin.h"
#include "TMainForm.h"

#include <QComboBox>
#include <QLineEdit>

namespace LoginFlow {
namespace {

// The check failed: a wrong name or password gets its plain message, anything else
// (the link dropped, the server failed) the error report. Either way the operator is
// not let in.
void refuse(const AppError &error, TMainForm &mainForm)
{
    if (error.message() == texts::wrongPassword())
        Dialogs::showMessage(texts::wrongPassword(), &mainForm);
    else
        Dialogs::reportError(error.message(), &mainForm);
    ApplicationEnd::endApplication();
}

} // namespace

void run(TMainForm &mainForm)
{
    if (!Frmlogin)
        return;
    // The dialog returns anything but OK only when the application is already ending.
    if (Frmlogin->exec() != QDialog::Accepted || ApplicationEnd::ending())
        return;

    // Taken as they stand: no trimming.
    const QString username = Frmlogin->ComboBox1->currentText();
    const QString password = Frmlogin->Edit1->text();
    if (username.isEmpty() || password.isEmpty()) {
        Dialogs::showMessage(QStringLiteral("未选择用户名或未输入密码"), &mainForm);
        ApplicationEnd::endApplication();
        return;
    }
    try {
        ServerCalls::login(*mainForm.SocketConnection1, username, password);
    } catch (const AppError &error) {
        refuse(error, mainForm);
        return;
    }

    mainForm.identity.useralias = username;
    LoginRenewal::install(mainForm);
    delete Frmlogin;
    Frmlogin = nullptr;

    mainForm.identity.host = LocalHostName();
    mainForm.identity.ip = LocalIPAddress();
    // No handling of their own: a failure is reported, AddUser is skipped, and the
    // main window stays in use without being listed by the server.
    try {
        mainForm.identity.conntime = ServerCalls::serverTimeText(*mainForm.SocketConnection1);
        ServerCalls::addUser(*mainForm.SocketConnection1, mainForm.identity);
    } catch (const AppError &error) {
        Dialogs::reportError(error.message(), &mainForm);
    }
}

} // namespace LoginFlow
