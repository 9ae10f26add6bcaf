#pragma once
// Arranging the main window's child windows, for the Window actions of the tool bar.
class QMdiArea;

namespace MdiArrangement {
// Whether there is a visible child window that an arrangement would move.
bool hasArrangeableWindows(const QMdiArea *area);
void cascade(QMdiArea *area);
// One above the other, each the full width of the area.
void tileHorizontally(QMdiArea *area);
// Side by side, each the full height of the area.
void tileVertically(QMdiArea *area);
} // namespace MdiArrangement
