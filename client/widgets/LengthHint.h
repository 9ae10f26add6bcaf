#pragma once
// A text box that holds no more than its field stores refuses further characters;
// the hint says so at the box ("最多可输入11个字符"), so nothing is cut silently.
class QLineEdit;

namespace LengthHint {
// Shows the hint whenever the box refuses a character because it is full.
void attach(QLineEdit *box);
} // namespace LengthHint
