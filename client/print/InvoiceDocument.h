#pragma once
// The printed sales invoice "销售发票" on A4 portrait: title; number, date, customer
// and salesperson (code and name); the lines (goods code, name, specification, unit,
// quantity, unit price, amount); the quantity and amount totals and the amount in
// Chinese capitals, each on a line of its own; "制单人" and "审核人". A long invoice
// runs onto further pages, each headed "销售发票 <number>（续）" and the column
// titles. Several invoices print one after another, each starting on a page of its
// own and numbering its pages from 1 in the footer.
//
// Amounts print with two decimals, rounded as the line amounts are; the amount total
// is the sum of the printed line amounts, so the capitals always match the lines.
#include "Invoice.h"

#include <QString>

class QPagedPaintDevice;

namespace InvoiceDocument {
inline const QString Title = QStringLiteral("销售发票");

// A4 portrait with the invoice's margins.
void setUp(QPagedPaintDevice &device);
// Paints every invoice onto the device (already set up); returns the page count.
// Throws AppError when painting cannot start or an amount is not a number.
int render(const QList<Invoice> &invoices, QPagedPaintDevice &device);
// Writes them into one PDF file; returns the page count. Throws AppError when the
// file cannot be written.
int writePdf(const QList<Invoice> &invoices, const QString &path);

// The totals as printed: the amount in fen (sum of the rounded line amounts) and the
// quantity (empty when no line has one).
qint64 amountCents(const Invoice &invoice);
QString quantityText(const Invoice &invoice);
} // namespace InvoiceDocument
