/*
 * Works on the current invoice's line set, reached through the shared data module, so the cursor
 * and edit state are shared with the grid and with InvoiceBook. Picked goods are appended and
 * posted one by one, while a computed amount or price stays in the record being edited until
 * something posts it, as InvoiceBook::save does. Nothing here reaches the server except the read
 * of stored goods codes.
 */
#include "InvoiceLines.h"

#include "ClientDataSet.h"
#include "Field.h"
#include "InvoiceBook.h"
#include "LineAmounts.h"
#include "LookupResults.h"
#include "Tdm.h"

namespace {

ClientDataSet *lines()
{
    return dm->ClientDataSetxsdzb;
}

void setLineValue(const char *fieldName, const QString &text)
{
    ClientDataSet *set = lines();
    // Only a browsing set needs edit(); a line already being entered or edited keeps its pending
    // values.
    if (set->state() == DataSetState::Browse)
        set->edit();
    set->fieldByName(QString::fromLatin1(fieldName))->setAsString(text);
}

QString lineText(const char *fieldName)
{
    return lines()->fieldByName(QString::fromLatin1(fieldName))->asString();
}

} // namespace

namespace InvoiceLines {

int addGoods(InvoiceBook &book, const QList<TSelChItem> &picked,
             const std::function<void(const QString &chid)> &announceStored)
{
    // An empty pick returns before the stored-lines set is read again.
    if (picked.isEmpty())
        return 0;
    const QString number = dm->ClientDataSetxsdtbxsdid->asString();
    // What this invoice holds on the server; lines added since its last save are not
    // part of the test.
    const QStringList stored = book.storedGoods(number);
    ClientDataSet *set = lines();
    int added = 0;
    // With A, B and C picked and B stored, B is announced, A and C are appended and 2 is returned.
    for (const TSelChItem &goods : picked) {
        if (stored.contains(goods.chid)) {
            if (announceStored)
                announceStored(goods.chid);
            continue;
        }
        set->append();
        set->fieldByName(QStringLiteral("xsdid"))->setAsString(number);
        set->fieldByName(QStringLiteral("chid"))->setAsString(goods.chid);
        set->fieldByName(QStringLiteral("chname"))->setAsString(goods.chname);
        set->fieldByName(QStringLiteral("ggxh"))->setAsString(goods.ggxh);
        set->fieldByName(QStringLiteral("jldw"))->setAsString(goods.jldw);
        set->post();
        ++added;
    }
    return added;
}

bool hasLines()
{
    return lines()->active() && !lines()->isEmpty();
}

void deleteCurrentLine()
{
    lines()->deleteRecord();
}

void computeAmount()
{
    // Computed before the line is touched: when this throws, the set has not been put into edit.
    const QString amount = LineAmounts::amount(lineText("quantity1"), lineText("price1"));
    setLineValue("money1", amount);
}

void computeUnitPrice()
{
    const QString price = LineAmounts::unitPrice(lineText("money1"), lineText("quantity1"));
    setLineValue("price1", price);
}

} // namespace InvoiceLines
