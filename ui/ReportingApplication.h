#pragma once
// The application object of both programs. Window commands report their own failures
// through the command guard (CommandGuard.h); an exception that still reaches the
// event loop escaped a slot unguarded. It is logged and, in debug builds and tests,
// aborts the program; in a release build its message is shown in the default error
// report and the event loop goes on.
#include <QApplication>

class ReportingApplication : public QApplication {
    Q_OBJECT
public:
    ReportingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
