#pragma once
// main() of the window tests: the program's own application object (so an error that
// escapes a command reaches the default error report, recorded by Dialogs::Recorder),
// offscreen unless a platform is chosen.
#include "ReportingApplication.h"

#include <QTest>

#define MASTERDATA_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char **argv)                                                      \
    {                                                                                    \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        ReportingApplication app(argc, argv);                                            \
        app.setApplicationName(QStringLiteral("Quenby"));                                \
        TestClass test;                                                                  \
        return QTest::qExec(&test, argc, argv);                                          \
    }
