/*
 * Follows a window that may sit in an MDI frame or stand alone, and reports its activation and its
 * closing through two callbacks. An event filter on the window notices a change of parent, upon
 * which attach() moves the signal connection and the delete-on-close setting to the new frame.
 */
#include "MdiChild.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>

MdiChild::MdiChild(QWidget *window, std::function<void()> activated, std::function<void()> closing)
    : QObject(window), m_window(window), m_activated(std::move(activated)), m_closing(std::move(closing))
{
    window->installEventFilter(this);
    attach();
}

QMdiSubWindow *MdiChild::frame() const
{
    return qobject_cast<QMdiSubWindow *>(m_window->parentWidget());
}

// The frame is closed when there is one, so that it does not stay behind empty.
void MdiChild::close()
{
    if (QMdiSubWindow *holder = frame())
        holder->close();
    else
        m_window->close();
}

bool MdiChild::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::ParentChange)
        attach();
    if (watched == m_window && event->type() == QEvent::Close) {
        if (!m_closed) {
            // Set before the callback runs, so a second Close event, even one caused by the
            // callback itself, does not call it again.
            m_closed = true;
            if (m_closing)
                m_closing();
        }
        // The window's own close handling accepts the close.
        if (!frame())
            m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return QObject::eventFilter(watched, event);
}

void MdiChild::attach()
{
    QMdiSubWindow *holder = frame();
    // Nothing changed, so the existing connection stays; connecting again would report each
    // activation twice.
    if (holder == m_frame)
        return;
    // The former frame must no longer report activations for a window it does not hold.
    if (m_frame)
        disconnect(m_frame, nullptr, this, nullptr);
    m_frame = holder;
    if (!holder) {
        m_window->setAttribute(Qt::WA_DeleteOnClose, m_window->isWindow());
        return;
    }
    m_window->setAttribute(Qt::WA_DeleteOnClose, false); // the frame deletes it with itself
    holder->setAttribute(Qt::WA_DeleteOnClose);
    connect(holder, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                // Other state changes, such as maximizing an active frame, also arrive here; only
                // the step from inactive to active counts.
                if (newState.testFlag(Qt::WindowActive) && !oldState.testFlag(Qt::WindowActive) && m_activated)
                    m_activated();
            });
}
