#pragma once
// Printing sales invoices from the windows: the print preview of one or more invoice
// documents (printing and PDF through the print dialog), and which invoices a grid
// of invoice lines names.
#include "Invoice.h"

#include <QStringList>

class ClientDataSet;
class DBGrid;
class QWidget;

namespace InvoicePrint {
// The preview of the invoices, one after another, each on pages of its own.
void preview(const QList<Invoice> &invoices, QWidget *parent);
// The invoice numbers of the lines in the grid's selected rows, or of all its rows
// when none is selected (every row of the result, also those not fetched yet); each
// once, in grid order. `rows` is the grid's dataset.
QStringList numbersIn(const DBGrid &grid, const ClientDataSet &rows);
} // namespace InvoicePrint
