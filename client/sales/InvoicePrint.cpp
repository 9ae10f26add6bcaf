#include "InvoicePrint.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Error.h"
#include "Field.h"
#include "InvoiceDocument.h"
#include "PrintPreview.h"
#include "PrintTexts.h"

#include <QItemSelectionModel>
#include <QPrinter>
#include <QSet>

#include <algorithm>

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
    PrintPreview::show(printer, name, parent,
                       [&invoices](QPrinter &target) { InvoiceDocument::render(invoices, target); });
}

QStringList numbersIn(const DBGrid &grid, const ClientDataSet &rows)
{
    const Field *number = rows.findField(QStringLiteral("xsdid"));
    if (!number || !rows.active())
        return {};
    QList<int> chosen;
    for (const QModelIndex &index : grid.selectionModel()->selectedIndexes())
        if (!chosen.contains(index.row()))
            chosen.append(index.row());
    std::sort(chosen.begin(), chosen.end());
    if (chosen.isEmpty())
        for (int row = 0; row < rows.visibleRowCount(); ++row)
            chosen.append(row);
    QStringList numbers;
    QSet<QString> seen;
    for (int row : std::as_const(chosen)) {
        const QString value = rows.valueAt(row, number->index()).toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            numbers.append(value);
        }
    }
    return numbers;
}

} // namespace InvoicePrint
