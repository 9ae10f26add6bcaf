#pragma once
// What the windows of both programs share in their look: the "宋体" font with its
// CJK fallbacks, the system colours the windows name, painting a base or a
// background, the frame of a window that cannot be resized, and centring a window on
// its screen. What only one program's windows use stays in ShellLook (client) and
// uilook (server).
#include <QColor>
#include <QFont>
#include <QSize>
#include <Qt>

class QScreen;
class QWidget;

namespace WindowLook {
// "宋体" at the given size, falling back to an installed CJK font where it is missing.
// The size is rounded to whole pixels on the screen (pointSize() stays the given one).
QFont songTi(int pointSize);
// clInfoBk and clWindow: the palette's tool-tip base and base colours.
QColor infoBk();
QColor windowColor();
// Paints an edit's, list's or grid's base in the given colour, enabled or disabled.
void setBaseColor(QWidget *widget, const QColor &color);
QColor baseColor(const QWidget *widget);
// Paints a window's or panel's own background in the given colour.
void setBackground(QWidget *widget, const QColor &color);
// A window of the given type (Qt::Dialog, Qt::Window) with a title bar holding the
// system menu, minimise and close, and no resizing.
Qt::WindowFlags fixedFrameFlags(Qt::WindowType type);
// Moves a top-level window so that a rectangle of `size` at its position stands in
// the middle of the screen's available area: `screen`, or the window's own when none
// is named (the primary one while it has none). Does nothing without a screen.
void centre(QWidget *window, const QSize &size, QScreen *screen = nullptr);
// Gives a window a fixed client area and centres that area on its screen.
void fixAndCentre(QWidget *window, const QSize &clientSize);
} // namespace WindowLook
