#pragma once
// Prints what a grid shows: a title, the conditions the rows were chosen by, the
// rows as a table with the grid's column titles (repeated on every page), the totals
// after the last row, each on a line of its own, and the page number at the foot of
// each page. Every text is measured on the printer: titles and conditions wrap
// rather than being cut, columns take the width their content needs within the page
// (a smaller font, then wrapping, when the page is too narrow). A table too wide
// for a portrait page prints in landscape.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class GridRows;
class QAbstractItemModel;
class QPagedPaintDevice;
class QPrinter;
class QWidget;
struct ReportTable;

struct GridReport {
    QString title;
    QStringList conditions; // one line each
    QStringList totals;     // one line each
    // The rows; the printed columns take the width of their content, not the grid's.
    const QAbstractItemModel *model = nullptr;
    // When set, the rows are read from here instead (every row of a grid fetched in
    // packets, packet after packet); model then gives only the column titles.
    std::shared_ptr<GridRows> rows;
};

namespace GridPrint {
// The model's rows as a printed table: header titles, cell texts, the alignment of
// the first row's cells.
ReportTable tableOf(const QAbstractItemModel &model);
// The same over rows read in order.
ReportTable tableOf(GridRows &rows);
// Sets the printer up for the report (document name, orientation, margins).
void preparePrinter(const GridReport &report, QPrinter &printer);
// Paints every page onto the printer or PDF writer; returns the number of pages.
int render(const GridReport &report, QPagedPaintDevice &device);
// Writes the report as a PDF file; throws AppError when the file cannot be written.
int printToPdf(const GridReport &report, const QString &path);
// The print preview, from which the operator prints or saves a PDF.
void preview(const GridReport &report, QWidget *parent);
} // namespace GridPrint
