#pragma once
// The lines of the current invoice (the nested ClientDataSetxsdzb): adding picked
// goods with the test against lines already stored under the invoice's number,
// deleting a line, and the two Enter calculations. Changes stay local until the
// invoice is saved.
#include <QList>
#include <QString>
#include <functional>

class InvoiceBook;
struct TSelChItem;

namespace InvoiceLines {

// Adds one line per picked goods, in list order, each with the header's number as it
// stands now. Goods already stored under that number are skipped, each announced
// through `announceStored(chid)` at its place in the order. Returns the number added.
int addGoods(InvoiceBook &book, const QList<TSelChItem> &picked,
             const std::function<void(const QString &chid)> &announceStored);

bool hasLines();
// Deletes the current line locally.
void deleteCurrentLine();

// Enter in the unit price column: amount = quantity × unit price.
// Enter in the amount column: unit price = amount ÷ quantity.
// Both leave every field as it was when an operand is missing or the quantity is 0
// (AppError).
void computeAmount();
void computeUnitPrice();

} // namespace InvoiceLines
