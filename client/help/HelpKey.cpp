#include "HelpKey.h"

#include "CommandGuard.h"
#include "HelpChapters.h"
#include "THelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPrintPreviewDialog>

namespace {

class F1Filter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1
            || static_cast<QKeyEvent *>(event)->modifiers() != Qt::NoModifier)
            return false;
        // A key press reaches the focused widget first, then its parents: the first
        // widget that sees it is the one with the focus.
        auto *focused = qobject_cast<QWidget *>(watched);
        if (!focused)
            return false;
        // In the help window itself F1 leaves the chapter on show.
        if (qobject_cast<THelpWindow *>(focused->window()))
            return true;
        runCommand(focused->window(), [&] { THelpWindow::showChapter(HelpKey::chapterFor(focused), focused); });
        return true;
    }
};

} // namespace

namespace HelpKey {

QString chapterFor(const QWidget *focused)
{
    for (const QWidget *w = focused; w; w = w->parentWidget()) {
        if (qobject_cast<const QPrintPreviewDialog *>(w))
            return HelpChapters::ofWindow(QStringLiteral("PrintPreview"));
        const QString chapter = HelpChapters::ofWindow(w->objectName());
        if (!chapter.isEmpty())
            return chapter;
    }
    return HelpChapters::Contents;
}

void install()
{
    static F1Filter *filter = nullptr;
    if (filter)
        return;
    filter = new F1Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace HelpKey
