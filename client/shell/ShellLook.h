#pragma once
// The look only the client's shell windows have: the skinned menus and the password
// boxes masked with "*". Fonts, colours, fixed frames and centring are WindowLook's.
#include <QString>

class QLineEdit;

namespace ShellLook {
// Menu bar and drop-down menus in the button-face colour, a 24-pixel icon column,
// the selected item framed in the highlight colour, disabled items greyed.
QString menuStyleSheet();
// Masks a password box with "*" rather than the style's dot.
void maskWithAsterisks(QLineEdit *edit);
} // namespace ShellLook
