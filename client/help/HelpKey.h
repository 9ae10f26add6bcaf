#pragma once
// F1 anywhere in the program opens the manual at the chapter of the window that has
// the focus: the nearest window, going out from the focused control, that has a
// chapter (an editor inside the main window, a dialog, the main window itself); the
// contents when none has.
#include <QObject>

class QWidget;

namespace HelpKey {
// Installs the key on the application (once).
void install();
// The chapter for a focused widget, as F1 finds it.
QString chapterFor(const QWidget *focused);
} // namespace HelpKey
