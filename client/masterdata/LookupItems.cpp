/*
 * Turns rows of a dataset into "code name" texts for a look-up list and cuts a chosen text back to
 * its code.
 */
#include "LookupItems.h"

#include "ClientDataSet.h"

namespace LookupItems {

QString itemText(const QString &code, const QString &name)
{
    return code + QLatin1Char(' ') + name;
}

QString codeOfItem(const QString &itemText)
{
    const qsizetype blank = itemText.indexOf(QLatin1Char(' '));
    // A record without a name still works: "K01 " ends in the blank and gives "K01".
    return blank < 0 ? itemText : itemText.left(blank);
}

QStringList itemsOf(ClientDataSet &dataSet, const QString &codeField, const QString &nameField, int fromRow)
{
    // Read without moving the cursor: a move past the rows held would fetch more.
    const int code = dataSet.fieldByName(codeField)->index();
    const int name = dataSet.fieldByName(nameField)->index();
    QStringList items;
    // With fromRow 100 only rows 100 and later are listed; at or past the row count the list is
    // empty.
    for (int row = fromRow; row < dataSet.visibleRowCount(); ++row)
        items.append(itemText(dataSet.valueAt(row, code).toString(), dataSet.valueAt(row, name).toString()));
    return items;
}

} // namespace LookupItems
