#pragma once
// The look only the server's windows have: the console colour, the flat menu skin,
// the icons, and fixing a window at the size it was laid out in. Fonts, colours,
// fixed frames and centring are WindowLook's.
#include <QColor>
#include <QString>

class QWidget;

namespace uilook {
// Background of the console and the operator window.
QColor consoleBackground();
// Flat, XP-like menu bar and drop-down menus.
QString flatMenuStyleSheet();
// Makes the icons of ServerUi.qrc available (the library is linked statically).
void loadIcons();
// Fixes the window at its current size and centres it on the screen it lives on.
void fixAndCentre(QWidget *window);
} // namespace uilook
