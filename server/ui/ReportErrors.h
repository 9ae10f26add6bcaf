#pragma once
// Runs one window command; an error it raises ends only that command and its message
// is shown in the default error report, as for any command of the program.
#include "Dialogs.h"
#include "Error.h"

#include <exception>

class QWidget;

template <typename Command>
bool runReportingErrors(QWidget *window, Command &&command)
{
    try {
        command();
        return true;
    } catch (const AppError &error) {
        Dialogs::reportError(error.message(), window);
    } catch (const std::exception &error) {
        Dialogs::reportError(QString::fromLocal8Bit(error.what()), window);
    }
    return false;
}
