#pragma once
// The look the client's shell windows share: the "宋体" font with its CJK fallbacks,
// the system colours the windows name, the skinned menus, and fixed dialog frames.
#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

class QLineEdit;
class QWidget;

namespace ShellLook {
// "宋体" at the given size, falling back to an installed CJK font where it is missing.
QFont songTi(int pointSize);
// clInfoBk and clWindow: the palette's tool-tip base and base colours.
QColor infoBk();
QColor windowColor();
// Paints an edit's or list's base in the given colour, enabled or disabled.
void setBaseColor(QWidget *widget, const QColor &color);
QColor baseColor(const QWidget *widget);
// Paints a window's or panel's own background in the given colour.
void setBackground(QWidget *widget, const QColor &color);
// Menu bar and drop-down menus in the button-face colour, a 24-pixel icon column,
// the selected item framed in the highlight colour, disabled items greyed.
QString menuStyleSheet();
// Title bar with system menu, minimise and close, and no resizing.
Qt::WindowFlags fixedDialogFlags();
// Masks a password box with "*" rather than the style's dot.
void maskWithAsterisks(QLineEdit *edit);
// Gives a window a fixed client area and centres it on its screen.
void fixAndCentre(QWidget *window, int clientWidth, int clientHeight);
} // namespace ShellLook
