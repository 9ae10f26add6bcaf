#pragma once
// Ties a child window to the QMdiSubWindow that holds it. Inside a frame, the frame
// deletes the window together with itself, and every activation of the frame runs
// the window's `activated` step; standing on its own, a window deletes itself when
// closed. The first close runs the window's `closing` step, once. The tie follows the
// window's parent as it changes (QMdiArea::addSubWindow reparents the window into a
// new frame).
//
//     m_mdi = new MdiChild(this, [this] { FormActivate(); }, [this] { FormClose(); });
//     ...
//     m_mdi->close(); // the close box's way: the frame and the window go together
#include <QObject>
#include <QPointer>
#include <functional>

class QMdiSubWindow;
class QWidget;

class MdiChild : public QObject {
public:
    MdiChild(QWidget *window, std::function<void()> activated, std::function<void()> closing = {});

    // The frame holding the window now, or nullptr.
    QMdiSubWindow *frame() const;
    // Closes the frame with the window in it, or the window standing on its own.
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();

    QWidget *m_window;
    std::function<void()> m_activated;
    std::function<void()> m_closing;
    bool m_closed = false;
    QPointer<QMdiSubWindow> m_frame;
};
