#pragma once
// The operator drop-down of the query dialogs: refilled from the stored operators each
// time its dialog shows, through a dataset of its own, so no other window's rows
// change. What the operator typed stays in the box.
class QComboBox;

namespace OperatorNames {
void refill(QComboBox *box);
} // namespace OperatorNames
