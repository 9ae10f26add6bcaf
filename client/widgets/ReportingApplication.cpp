#include "ReportingApplication.h"

#include "Dialogs.h"
#include "Error.h"

ReportingApplication::ReportingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ReportingApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const AppError &e) {
        Dialogs::reportError(e.message());
    } catch (const std::exception &e) {
        Dialogs::reportError(QString::fromUtf8(e.what()));
    }
    // The event counts as handled: the failed command must not be retried by a parent.
    return true;
}
