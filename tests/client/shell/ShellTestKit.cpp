/*
 * Prepares the program's real windows for a test and drives the modal login dialog from timers.
 * The kit object must exist before the windows are created, because its constructor redirects the
 * settings and replaces the ending handler. A test then calls createShellForms(), runLoginFlow()
 * with a callback, and destroyShellForms(); the windows are reached through the program's global
 * pointers.
 */
#include "ShellTestKit.h"

#include "ApplicationEnd.h"
#include "Database.h"
#include "Operators.h"
#include "ServerThread.h"
#include "Startup.h"
#include "TFrmlogin.h"
#include "TMainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <memory>

const QList<std::pair<QString, QString>> &ShellTestKit::operators()
{
    static const QList<std::pair<QString, QString>> list{{ServerThread::kOperator, ServerThread::kPassword},
                                                         {QStringLiteral("李四"), QStringLiteral("ls pass")}};
    return list;
}

std::unique_ptr<ServerThread> ShellTestKit::startServer(const std::function<void(ServerOptions &)> &adjust)
{
    // ServerThread adds the first operator itself.
    return std::make_unique<ServerThread>(
        [](Database &db) {
            for (const auto &[name, password] : operators().mid(1))
                operators::addOrReset(db, name, password);
        },
        adjust);
}

ShellTestKit::ShellTestKit()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
    setSetting(QStringLiteral("startup/pauseMs"), 0);
    ApplicationEnd::setHandler([] {}); // recorded by ApplicationEnd::ending()
}

ShellTestKit::~ShellTestKit()
{
    ApplicationEnd::setHandler({});
}

void ShellTestKit::resetEnding()
{
    ApplicationEnd::reset();
}

void ShellTestKit::setSetting(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("Quenby"), QStringLiteral("Quenby"));
    settings.setValue(key, value);
    settings.sync();
}

void ShellTestKit::createShellForms()
{
    Startup::createStartupForms(Startup::shellStartupForms({}));
    MainForm->setLoginOnFirstShow(false);
}

void ShellTestKit::destroyShellForms()
{
    delete MainForm;
    // A window that deletes itself on close does so through a posted event, so the pointers in
    // this list stay valid during the loop; sendPostedEvents() then carries out those deletions.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool ShellTestKit::runLoginFlow(const std::function<void(TFrmlogin *)> &drive)
{
    QPointer<TFrmlogin> dialog = Frmlogin;
    // Shared because the five-second timer can fire after this function has returned, if the
    // dialog still exists then.
    auto watchdogFired = std::make_shared<bool>(false);
    // Queued before FormShow(), which blocks in the dialog's event loop; the zero timer fires once
    // that loop runs.
    QTimer::singleShot(0, dialog, [dialog, drive] { drive(dialog); });
    QTimer::singleShot(5000, dialog, [dialog, watchdogFired] {
        if (dialog && dialog->isVisible()) {
            *watchdogFired = true;
            // The qualified call skips overrides in TFrmlogin, so its own closing code cannot keep
            // the dialog open.
            dialog->QDialog::done(QDialog::Rejected);
        }
    });
    MainForm->FormShow();
    return !*watchdogFired;
}

void ShellTestKit::connectAndFill(TFrmlogin *dialog, const QString &address, const QString &name,
                                  const QString &password)
{
    dialog->Edit2->setText(address);
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
    // The click must have filled the list by now. A missing name gives index -1, which clears the
    // selection and leads to the typed branch.
    dialog->ComboBox1->setCurrentIndex(dialog->ComboBox1->findText(name));
    if (dialog->ComboBox1->currentText() != name) // a name not on the list is typed
        dialog->ComboBox1->setEditText(name);
    dialog->Edit1->setText(password);
}
