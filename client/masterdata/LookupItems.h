#pragma once
// List items of the customer and salesperson look-ups: "code name", turned back into
// the code by cutting at the first blank (so a code that holds a blank comes back
// cut there).
#include <QString>
#include <QStringList>

class ClientDataSet;

namespace LookupItems {
QString itemText(const QString &code, const QString &name);
// The part before the first blank; the whole text when it has none.
QString codeOfItem(const QString &itemText);
// One item per record of an open dataset held from `fromRow` (0-based) on, in its
// record order, from codeField and nameField; the cursor stays where it is.
QStringList itemsOf(ClientDataSet &dataSet, const QString &codeField, const QString &nameField, int fromRow = 0);
} // namespace LookupItems
