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
    return blank < 0 ? itemText : itemText.left(blank);
}

QStringList itemsOf(ClientDataSet &dataSet, const QString &codeField, const QString &nameField)
{
    QStringList items;
    const int count = dataSet.recordCount();
    dataSet.first();
    for (int i = 0; i < count; ++i) {
        items.append(itemText(dataSet.fieldByName(codeField)->asString(),
                              dataSet.fieldByName(nameField)->asString()));
        dataSet.next();
    }
    return items;
}

} // namespace LookupItems
