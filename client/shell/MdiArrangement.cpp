/*
 * Lays out the visible, unminimised child windows of an MDI area. Both tilings share one routine
 * that cuts the viewport into strips; the cascade is left to Qt.
 */
#include "MdiArrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace MdiArrangement {
namespace {

// Visible, not minimised windows in creation order, each restored to a normal frame.
QList<QMdiSubWindow *> arrangeable(const QMdiArea *area)
{
    // This only selects; maximised windows are restored in tile(), so hasArrangeableWindows() can
    // ask without changing anything.
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isVisible() && !sub->isMinimized())
            windows.append(sub);
    }
    return windows;
}

// stacking is the direction in which the windows follow one another, so Qt::Vertical gives
// full-width rows.
void tile(QMdiArea *area, Qt::Orientation stacking)
{
    const QList<QMdiSubWindow *> windows = arrangeable(area);
    if (windows.isEmpty())
        return;
    const QRect space = area->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *sub = windows.at(i);
        if (sub->isMaximized())
            sub->showNormal();
        if (stacking == Qt::Vertical) {
            // Both edges are computed from the full height, so rounding leaves no gap: 100 pixels
            // for three windows give edges 0, 33, 66 and 100.
            const int top = space.top() + space.height() * i / count;
            const int bottom = space.top() + space.height() * (i + 1) / count;
            sub->setGeometry(space.left(), top, space.width(), bottom - top);
        } else {
            const int left = space.left() + space.width() * i / count;
            const int right = space.left() + space.width() * (i + 1) / count;
            sub->setGeometry(left, space.top(), right - left, space.height());
        }
    }
}

} // namespace

bool hasArrangeableWindows(const QMdiArea *area)
{
    return area && !arrangeable(area).isEmpty();
}

void cascade(QMdiArea *area)
{
    area->cascadeSubWindows();
}

void tileHorizontally(QMdiArea *area)
{
    tile(area, Qt::Vertical);
}

void tileVertically(QMdiArea *area)
{
    tile(area, Qt::Horizontal);
}

} // namespace MdiArrangement
