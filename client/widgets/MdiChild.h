#pragma once
// Ties a child window to the QMdiSubWindow that holds it. Inside a frame, the frame
// deletes the window together with itself, and every activation of the frame runs
// the window's `activated` step; standing on its own, a top-level window deletes
// itself when closed. The tie follows the window's parent as it changes
// (QMdiArea::addSubWindow reparents the window into a new frame).
//
//     m_mdi = new MdiChild(this, [this] { FormActivate(); });
//     ...
//     m_mdi->close(); // the close box's way: the frame and the window go together
#include <QObject>
#include <QPointer>
#include <functional>

class QMdiSubWindow;
class QWidget;

class MdiChild : public QObject {
public:
    MdiChild(QWidget *window, std::function<void()> activated);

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
    QPointer<QMdiSubWindow> m_frame;
};
