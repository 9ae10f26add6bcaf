#pragma once
// OpenChildForm: brings the one open child window of a class forward, or creates it
// inside the main window's MDI area. Editors call it with the main window as owner,
// the query dialogs with themselves as owner for their result windows:
//
//     OpenChildForm(Frmkh, MainForm);
//
// T must derive from QWidget, carry Q_OBJECT and be constructible from a
// `QWidget *owner`. The window is created visible and maximised; it should delete
// itself when closed (the sub-window around it does, and takes it along). The
// reference is set before T's constructor runs, so the constructor may already use
// its global reference, and is cleared when the window is destroyed, so the next
// command creates a new one.
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <new>
#include <type_traits>

class QMdiArea;

namespace ChildForms {
// The MDI area in which child windows open; the main window registers its own.
QMdiArea *childArea();
void setChildArea(QMdiArea *area);
// The first existing window whose class is exactly `meta` (a subclass does not
// count): the MDI children in creation order, then the top-level windows.
QWidget *findExact(const QMetaObject &meta);
// Restores the window if minimised, makes it visible if hidden, raises it and gives
// it the keyboard focus.
void bringForward(QWidget *form);
// Puts a new window into the MDI area, shown maximised and focused, deleted when
// closed. Throws AppError when there is no main window to hold it.
void adopt(QWidget *form);
} // namespace ChildForms

template <class T>
T *OpenChildForm(T *&reference, QWidget *owner)
{
    static_assert(std::is_base_of_v<QWidget, T>, "OpenChildForm opens windows");
    if (QWidget *existing = ChildForms::findExact(T::staticMetaObject)) {
        reference = static_cast<T *>(existing);
        ChildForms::bringForward(existing);
        return reference;
    }
    // Storage first, then the reference, then construction: the window's own
    // constructor may look itself up through the reference.
    void *storage = ::operator new(sizeof(T));
    reference = static_cast<T *>(storage);
    T *form = nullptr;
    try {
        form = new (storage) T(owner);
    } catch (...) {
        reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    T **slot = &reference;
    QObject::connect(form, &QObject::destroyed, [slot, form] {
        if (*slot == form)
            *slot = nullptr;
    });
    ChildForms::adopt(form);
    return form;
}
