#pragma once
// Every message box of both programs goes through here, so tests can script the
// answers and read each box that was shown.
#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace Dialogs {
enum class Kind { Plain, Information, Question, Error, ErrorReport };

struct Shown {
    Kind kind;
    QString caption;
    QString text;
};

// Plain message: OK button, no icon, captioned with the application's title
// (QCoreApplication::applicationName()).
void showMessage(const QString &text, QWidget *parent = nullptr);
// Information box with OK.
void information(const QString &caption, const QString &text, QWidget *parent = nullptr);
// Information box with Yes and No; true only for Yes.
bool confirm(const QString &caption, const QString &text, QWidget *parent = nullptr);
// Error dialog: error icon, OK, the standard caption "Error".
void error(const QString &text, QWidget *parent = nullptr);
// The application's default error report for an error nobody caught.
void reportError(const QString &text, QWidget *parent = nullptr);

// The width a box needs so that the window manager shows its whole title.
int titleWidthNeeded(const QString &caption);
// Lays a message box out at least that wide.
void makeRoomForTitle(QMessageBox &box);

// Test recorder: while installed, no box is shown; every call is recorded and
// confirm() takes its answers from the queue (an empty queue answers No).
class Recorder {
public:
    Recorder();
    ~Recorder();
    void answer(bool yes) { m_answers.append(yes); }
    const QList<Shown> &shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    friend struct RecorderAccess;
    QList<Shown> m_shown;
    QList<bool> m_answers;
};
} // namespace Dialogs
