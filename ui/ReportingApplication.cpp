#include "ReportingApplication.h"

#include "CommandGuard.h"
#include "SharedTexts.h"

#include <QEvent>

ReportingApplication::ReportingApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool ReportingApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        const QByteArray where = QByteArray(receiver ? receiver->metaObject()->className() : "?") + " event "
            + QByteArray::number(event ? int(event->type()) : -1);
        StrayExceptions::handle(where.constData(), CommandGuard::messageOf(e));
    } catch (...) {
        StrayExceptions::handle("unknown exception", texts::unknownFailure());
    }
    // The event counts as handled: the failed command must not be retried by a parent.
    return true;
}
