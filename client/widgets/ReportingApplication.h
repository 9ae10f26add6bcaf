#pragma once
// The application object of both programs. An error that escapes an event handler
// ends only the command that raised it: its message is shown in the default error
// report (Dialogs::reportError) and the event loop goes on.
#include <QApplication>

class ReportingApplication : public QApplication {
    Q_OBJECT
public:
    ReportingApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
