/*
 * Finds, raises and adopts the windows that the OpenChildForm template manages. The functions
 * share one registered MDI area, held by a guarded pointer that becomes null when the area is
 * destroyed; adopt() needs it to be registered first.
 */
#include "OpenChildForm.h"

#include "Error.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

namespace ChildForms {
namespace {
QPointer<QMdiArea> g_area;

QMdiSubWindow *subWindowOf(QWidget *form)
{
    return qobject_cast<QMdiSubWindow *>(form->parentWidget());
}
} // namespace

QMdiArea *childArea()
{
    return g_area;
}

void setChildArea(QMdiArea *area)
{
    g_area = area;
}

QWidget *findExact(const QMetaObject &meta)
{
    if (g_area) {
        for (QMdiSubWindow *sub : g_area->subWindowList(QMdiArea::CreationOrder)) {
            QWidget *form = sub->widget();
            // Comparing meta-object addresses matches the exact class, whereas qobject_cast would
            // accept subclasses too.
            if (form && form->metaObject() == &meta)
                return form;
        }
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->metaObject() == &meta)
            return window;
    }
    return nullptr;
}

void bringForward(QWidget *form)
{
    QMdiSubWindow *sub = subWindowOf(form);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : form;
    if (frame->isMinimized()) {
        // Child windows live maximised; that is their normal size here.
        if (sub)
            frame->showMaximized();
        else
            frame->showNormal();
        if (sub && g_area)
            g_area->setActiveSubWindow(sub);
    }
    if (frame->isHidden())
        frame->show();
    // Showing the frame does not reveal a form that was hidden explicitly, so the form is checked
    // separately.
    if (form->isHidden())
        form->show();
    frame->raise();
    form->setFocus(Qt::OtherFocusReason);
}

void adopt(QWidget *form)
{
    if (!g_area) {
        // The form belongs to adopt() from the call on, even on failure; deleting it also fires
        // the destroyed signal by which the template clears the caller's reference.
        delete form;
        throw AppError(QStringLiteral("主窗口尚未建立，不能打开子窗口。"));
    }
    QMdiSubWindow *sub = g_area->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->setWindowIcon(form->windowIcon());
    sub->showMaximized();
    form->show();
    g_area->setActiveSubWindow(sub);
    form->setFocus(Qt::OtherFocusReason);
}

} // namespace ChildForms
