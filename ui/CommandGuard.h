#pragma once
// The command guard: every window command (a button's click, a menu item, an Enter
// key, a data-aware control's own slot) runs its body through runCommand. An error
// the body raises ends only that command: its message is shown in the program's
// default error report (Dialogs::reportError), the window keeps its state and its
// pending changes, and no exception ever crosses a Qt signal or slot.
//
//     void TFrmkh::n_saveClick()
//     {
//         runCommand(this, [&] { post(); applyUpdates(); });
//     }
//
//     connect(button, &QPushButton::clicked, this, [this] {
//         runCommand(this, [&] { m_table.refresh(); });
//     });
//
// runCommand returns false when the command failed, so a caller can stop the steps
// that would have followed. Code that is itself called from inside a command (and not
// from a signal) simply throws; only the outermost handler needs the guard.
//
// An exception that escapes a slot without the guard is a programming fault:
// ReportingApplication logs it and, in debug builds and tests, aborts (see
// StrayExceptions below).
#include "SharedTexts.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

namespace CommandGuard {
// Shows the message of a failed command in the default error report.
void reportFailure(QWidget *window, const QString &message) noexcept;
// The message of a raised error: AppError (and every std::exception of ours) carries
// UTF-8 text.
QString messageOf(const std::exception &error);
} // namespace CommandGuard

template <typename Command>
bool runCommand(QWidget *window, Command &&command) noexcept
{
    try {
        std::forward<Command>(command)();
        return true;
    } catch (const std::exception &error) {
        CommandGuard::reportFailure(window, CommandGuard::messageOf(error));
    } catch (...) {
        CommandGuard::reportFailure(window, texts::unknownFailure());
    }
    return false;
}

// Connects a signal to a command of `window`: `handler` (a member function of the
// window, or any callable) runs through runCommand. It receives the signal's
// arguments when it takes them, and none otherwise.
//
//     connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmkhquery::BitBtn1Click);
//     connectCommand(DBEdit3, &DBEdit::keyPressed, this, &TFrmkp::DBEdit3KeyPress); // (QKeyEvent *)
template <typename Sender, typename Signal, typename Window, typename Handler>
QMetaObject::Connection connectCommand(Sender *sender, Signal signal, Window *window, Handler handler)
{
    return QObject::connect(sender, signal, window, [window, handler](const auto &...args) -> void {
        runCommand(window, [&] {
            if constexpr (std::is_member_function_pointer_v<Handler>) {
                if constexpr (std::is_invocable_v<Handler, Window *, decltype(args)...>)
                    (window->*handler)(args...);
                else
                    (window->*handler)();
            } else {
                if constexpr (std::is_invocable_v<Handler, decltype(args)...>)
                    handler(args...);
                else
                    handler();
            }
        });
    });
}

// What happens to an exception that escaped a slot without the guard.
namespace StrayExceptions {
// True in debug builds, and wherever SALES_ABORT_ON_STRAY_EXCEPTION=1 is set (the
// tests set it): the program logs the stray exception and aborts. Otherwise it is
// logged and reported like a failed command, and the program goes on.
bool abortOnStray();
void setAbortOnStray(bool on);
// Logs the stray exception (with the receiver and event it escaped from), then
// aborts or reports as abortOnStray() says.
void handle(const char *where, const QString &message);
} // namespace StrayExceptions
