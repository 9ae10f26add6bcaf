#pragma once
// The look the server's windows share: fonts, colours, the flat menu skin, and
// placing a fixed window in the middle of the desktop.
#include <QColor>
#include <QFont>
#include <QString>
#include <Qt>

class QWidget;

namespace uilook {
// "宋体" at the given size, falling back to an installed CJK font where it is missing.
QFont songTi(int pointSize);
// Background of the console and the operator window.
QColor consoleBackground();
// clInfoBk and clWindow: the palette's tool-tip base and base colours.
QColor infoBk();
QColor windowColor();
// Paints a widget's base (edit or grid background) in the given colour in every state.
void setBaseColor(QWidget *widget, const QColor &color);
QColor baseColor(const QWidget *widget);
// Paints a widget's own background (window or panel) in the given colour.
void setBackground(QWidget *widget, const QColor &color);
// Flat, XP-like menu bar and drop-down menus.
QString flatMenuStyleSheet();
// Title bar with only the system menu, minimise and close: the border of a fixed window.
Qt::WindowFlags fixedWindowFlags();
// Makes the icons of ServerUi.qrc available (the library is linked statically).
void loadIcons();
// Fixes the window at its current size and centres it on the screen it lives on.
void fixAndCentre(QWidget *window);
} // namespace uilook
