/*
 * Turns a caught failure into an error box, and decides whether an exception that got past the
 * guard ends the process or is only logged and shown. Both paths report through reportFailure(),
 * which has to swallow whatever the box throws because it is noexcept.
 */
#include "CommandGuard.h"

#include "Dialogs.h"

#include <QDebug>

#include <cstdlib>

namespace CommandGuard {

void reportFailure(QWidget *window, const QString &message) noexcept
{
    try {
        Dialogs::reportError(message, window);
    } catch (...) {
        // A report that cannot be shown must not become a second stray exception.
        qCritical("command failed and its report could not be shown: %s", qUtf8Printable(message));
    }
}

QString messageOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace CommandGuard

namespace StrayExceptions {

namespace {
bool initialAbortOnStray()
{
#ifndef NDEBUG
    return true;
#else
    return qEnvironmentVariableIntValue("SALES_ABORT_ON_STRAY_EXCEPTION") == 1;
#endif
}

bool &abortFlag()
{
    // Initialised on the first call only, so the environment variable is read once; after that the
    // value changes through setAbortOnStray().
    static bool flag = initialAbortOnStray();
    return flag;
}
} // namespace

bool abortOnStray()
{
    return abortFlag();
}

void setAbortOnStray(bool on)
{
    abortFlag() = on;
}

void handle(const char *where, const QString &message)
{
    qCritical("exception escaped a slot without the command guard (%s): %s", where, qUtf8Printable(message));
    // The log entry comes first because abort() does not return.
    if (abortOnStray())
        std::abort();
    CommandGuard::reportFailure(nullptr, message);
}

} // namespace StrayExceptions
