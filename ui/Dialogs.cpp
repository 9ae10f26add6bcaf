/*
 * Shows the program's message boxes, or, while a Recorder exists, notes the call and returns
 * without a box. The public functions pick a caption, ask RecorderAccess::current() and go on to
 * run() only when it gives null. run() is modal, so its caller waits until the box is closed. The
 * recorder list is a static shared by all calls and has no lock, so recorders and boxes belong on
 * one thread.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace Dialogs {

// Installed recorders, innermost last; the innermost one records.
struct RecorderAccess {
    static QList<Recorder *> &installed()
    {
        static QList<Recorder *> stack;
        return stack;
    }
    static Recorder *current() { return installed().isEmpty() ? nullptr : installed().last(); }
    static void record(Kind kind, const QString &caption, const QString &text)
    {
        // Needs an installed recorder, as current() is null without one; callers test that first.
        current()->m_shown.append(Shown{kind, caption, text});
    }
    static bool nextAnswer()
    {
        QList<bool> &answers = current()->m_answers;
        // Answers are used up in the order they were queued: after answer(true) and answer(false),
        // three confirm() calls return true, false and false.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

Recorder::Recorder()
{
    RecorderAccess::installed().append(this);
}

Recorder::~Recorder()
{
    // Removes this recorder wherever it stands in the list; the last one remaining then records.
    RecorderAccess::installed().removeOne(this);
}

int titleWidthNeeded(const QString &caption)
{
    // Qt leaves 50 pixels beside the title for the frame; a window manager's icon and
    // three buttons take about 130, and the rest of the title is elided.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // A caption that measures 200 pixels gives 350.
    return metrics.horizontalAdvance(caption) + 150;
}

// The title must already be set, since its width is measured once, here. The spacer goes into a
// new row after the last, spans all columns and has no height of its own; the grid takes ownership
// of it. If the layout is not a grid, the box keeps its natural width.
void makeRoomForTitle(QMessageBox &box)
{
    // A spacer across the bottom of the box's grid: the box is laid out at least that
    // wide, whatever its text.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidthNeeded(box.windowTitle()), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

namespace {

QMessageBox::StandardButton run(QMessageBox::Icon icon, const QString &caption, const QString &text,
                                QMessageBox::StandardButtons buttons, QWidget *parent)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setAccessibleName(caption);
    makeRoomForTitle(box);
    // exec() returns the pressed standard button as an int, hence the cast.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString applicationTitle()
{
    return QCoreApplication::applicationName();
}

} // namespace

void showMessage(const QString &text, QWidget *parent)
{
    const QString caption = applicationTitle();
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Plain, caption, text);
    run(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
}

void information(const QString &caption, const QString &text, QWidget *parent)
{
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Information, caption, text);
    run(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
}

bool confirm(const QString &caption, const QString &text, QWidget *parent)
{
    if (RecorderAccess::current()) {
        RecorderAccess::record(Kind::Question, caption, text);
        return RecorderAccess::nextAnswer();
    }
    // Any result other than Yes counts as a refusal.
    return run(QMessageBox::Information, caption, text, QMessageBox::Yes | QMessageBox::No, parent)
        == QMessageBox::Yes;
}

void error(const QString &text, QWidget *parent)
{
    const QString caption = QStringLiteral("Error");
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::Error, caption, text);
    run(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
}

void reportError(const QString &text, QWidget *parent)
{
    // Unlike error(), this uses the application's title as caption and its own Kind, so a test can
    // tell the two apart.
    const QString caption = applicationTitle();
    if (RecorderAccess::current())
        return RecorderAccess::record(Kind::ErrorReport, caption, text);
    run(QMessageBox::Critical, caption, text, QMessageBox::Ok, parent);
}

} // namespace Dialogs
