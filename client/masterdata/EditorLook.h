#pragma once
// The frame look of the master-data windows: "宋体" with a character height of 12
// pixels (an installed CJK font where it is missing) on the button-face colour.
// The edit colours clInfoBk and clWindow are WindowLook::infoBk() and windowColor().
#include <QFont>

class QWidget;

namespace EditorLook {
QFont windowFont();
void applyWindowLook(QWidget *window);
} // namespace EditorLook
