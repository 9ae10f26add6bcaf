#pragma once
// Prints what a grid shows: a title, the conditions the rows were chosen by, the
// rows as a table with the grid's column titles (repeated on every page) and
// relative column widths, the totals after the last row, and the page number at
// the foot of each page. Wide tables print in landscape.
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QPrinter;
class QWidget;

struct GridReport {
    QString title;
    QStringList conditions; // one line each
    QStringList totals;     // one line each
    const QAbstractItemModel *model = nullptr;
    QList<int> columnWidths; // the grid's widths in pixels; empty: equal widths
};

namespace GridPrint {
// Sets the printer up for the report (document name, orientation, margins).
void preparePrinter(const GridReport &report, QPrinter &printer);
// Paints every page onto the printer; returns the number of pages.
int render(const GridReport &report, QPrinter &printer);
// Writes the report as a PDF file; throws AppError when the file cannot be written.
int printToPdf(const GridReport &report, const QString &path);
// The print preview, from which the operator prints or saves a PDF.
void preview(const GridReport &report, QWidget *parent);
} // namespace GridPrint
