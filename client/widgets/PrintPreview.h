#pragma once
// The print preview every printed document opens in: the pages as they will print,
// with the print dialog (a printer, or a PDF file) one click away. Painting goes
// through the command guard, so a failure is reported and the preview stays.
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

namespace PrintPreview {
// Shows the preview modally; `paint` paints every page on the printer it is given.
void show(QPrinter &printer, const QString &title, QWidget *parent, const std::function<void(QPrinter &)> &paint);
// A printer at high resolution for a document of that name, A4, with the margins
// all documents use.
void setUp(QPrinter &printer, const QString &documentName, bool landscape);
// Throws AppError unless `path` now holds a written file (after painting a PDF).
void checkWritten(const QString &path);
} // namespace PrintPreview
