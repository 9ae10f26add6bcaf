/*
 * Installs a callback on the connection that asks for the password again and then repeats the
 * announcement. A dialog that is not accepted leaves the callback as an AppError, while a failed
 * announcement is merely reported, because the login itself has succeeded by then.
 */
#include "LoginRenewal.h"

#include "Dialogs.h"
#include "Error.h"
#include "ServerCalls.h"
#include "SocketConnection.h"
#include "TFrmrelogin.h"
#include "TMainForm.h"

#include <QApplication>
#include <QPointer>

namespace LoginRenewal {
namespace {

void renew(TMainForm &mainForm)
{
    SocketConnection &connection = *mainForm.SocketConnection1;
    // An open modal dialog blocks the main window, so the login dialog must belong to it.
    QWidget *parent = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &mainForm;
    {
        TFrmrelogin dialog(&connection, mainForm.identity.useralias, parent);
        if (dialog.exec() != QDialog::Accepted)
            throw AppError(QStringLiteral("没有重新登录，操作没有完成。窗口中的内容仍然保留，重新登录后可以再试"));
    }
    // The server's list of clients starts empty after a restart: appear in it again.
    try {
        // The returned time is dropped; identity keeps the conntime it already holds.
        ServerCalls::serverTimeText(connection);
        ServerCalls::addUser(connection, mainForm.identity);
    } catch (const AppError &error) {
        Dialogs::reportError(error.message(), parent);
    }
}

} // namespace

void install(TMainForm &mainForm)
{
    QPointer<TMainForm> form(&mainForm);
    mainForm.SocketConnection1->setLoginRenewal([form] {
        if (!form)
            throw AppError(QStringLiteral("与服务器的连接已断开"));
        renew(*form);
    });
}

} // namespace LoginRenewal
