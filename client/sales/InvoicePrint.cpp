/*
 * Shows invoices in a print preview and finds which invoice numbers a grid of lines refers to. The
 * numbers come from the selected rows if there are any, else from the rows at hand when the whole
 * result is fetched, else from a separate reader that walks the result packet by packet. All three
 * ways go through one helper that drops repeats and keeps row order.
 */
#include "InvoicePrint.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Error.h"
#include "Field.h"
#include "InvoiceDocument.h"
#include "PrintPreview.h"
#include "PrintTexts.h"
#include "ResultReader.h"

#include <QItemSelectionModel>
#include <QPrinter>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace InvoicePrint {

void preview(const QList<Invoice> &invoices, QWidget *parent)
{
    if (invoices.isEmpty())
        throw AppError(printtexts::noInvoiceToPrint());
    QPrinter printer(QPrinter::HighResolution);
    const QString name = invoices.size() == 1
                             ? QStringLiteral("%1 %2").arg(InvoiceDocument::Title, invoices.first().xsdid)
                             : InvoiceDocument::Title;
    PrintPreview::setUp(printer, name, false);
    InvoiceDocument::setUp(printer);
    // The callback holds the caller's list by reference, so the list must live as long as the
    // preview can render.
    PrintPreview::show(printer, name, parent,
                       [&invoices](QPrinter &target) { InvoiceDocument::render(invoices, target); });
}

namespace {
// Appends the numbers of rows [0, count) not seen before, in row order.
void addNumbers(const ClientDataSet &rows, int column, const QList<int> &chosen, QStringList &numbers,
                QSet<QString> &seen)
{
    // `seen` is the caller's and carries over between calls, so an invoice whose lines straddle
    // two packets counts once: A, B followed by B, C gives A, B, C.
    for (int row : chosen) {
        const QString value = rows.valueAt(row, column).toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            numbers.append(value);
        }
    }
}

QList<int> allRows(const ClientDataSet &rows)
{
    QList<int> every(rows.visibleRowCount());
    std::iota(every.begin(), every.end(), 0);
    return every;
}
} // namespace

QStringList numbersIn(const DBGrid &grid, const ClientDataSet &rows)
{
    const Field *number = rows.findField(QStringLiteral("xsdid"));
    if (!number || !rows.active())
        return {};
    QList<int> chosen;
    // The selection has an index per cell, in no promised order: two cells of row 4 and one of row
    // 1 become rows 1, 4 after the sort.
    for (const QModelIndex &index : grid.selectionModel()->selectedIndexes())
        if (!chosen.contains(index.row()))
            chosen.append(index.row());
    std::sort(chosen.begin(), chosen.end());
    QStringList numbers;
    QSet<QString> seen;
    if (!chosen.isEmpty()) {
        addNumbers(rows, number->index(), chosen, numbers, seen);
        return numbers;
    }
    if (rows.allFetched()) {
        addNumbers(rows, number->index(), allRows(rows), numbers, seen);
        return numbers;
    }
    // The grid holds the first packets only: the rest of the result is read through
    // a set of its own, a packet at a time, so the grid does not fill.
    const std::unique_ptr<ClientDataSet> reader = ResultReader::readerOf(rows);
    reader->open();
    // Looked up again in the reader, whose rows are the ones read by this index.
    const int column = reader->fieldByName(QStringLiteral("xsdid"))->index();
    // open() has already brought the first packet, so it is read before the next is asked for.
    do
        addNumbers(*reader, column, allRows(*reader), numbers, seen);
    while (reader->nextPacketOnly());
    return numbers;
}

} // namespace InvoicePrint
