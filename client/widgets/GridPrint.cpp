/*
 * Lays out a GridReport on a paged device, for a PDF file or the print preview. Both routes call
 * preparePrinter to choose the orientation and then render, which feeds title, conditions, table
 * and totals to a ReportWriter in that order. The table comes from one of the tableOf overloads,
 * which hand over titles and alignments at once but cell texts through callbacks, so rows are read
 * while the table is being processed.
 */
#include "GridPrint.h"

#include "Error.h"
#include "GridRows.h"
#include "PrintFont.h"
#include "PrintPreview.h"
#include "PrintTexts.h"
#include "ReportTable.h"
#include "ReportWriter.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QPrinter>

namespace GridPrint {
namespace {

const qreal BodyPoints = 9;
const qreal TitlePoints = 16;

// The report's table, from its rows when it has them.
ReportTable tableOfReport(const GridReport &report)
{
    // Needs at least one of rows and model set; the callers test this before they call.
    return report.rows ? tableOf(*report.rows) : tableOf(*report.model);
}

} // namespace

ReportTable tableOf(const QAbstractItemModel &model)
{
    ReportTable table;
    const int columns = model.columnCount();
    for (int column = 0; column < columns; ++column) {
        table.titles.append(model.headerData(column, Qt::Horizontal).toString());
        // The first row's alignment serves the whole column; a model without rows, or a cell that
        // gives no alignment, leaves the column left-aligned.
        const QVariant aligned =
            model.rowCount() > 0 ? model.data(model.index(0, column), Qt::TextAlignmentRole) : QVariant();
        table.alignments.append(aligned.isValid() ? Qt::Alignment(aligned.toInt()) & Qt::AlignHorizontal_Mask
                                                  : Qt::Alignment(Qt::AlignLeft));
    }
    table.rowCount = model.rowCount();
    // The callback holds the model by reference, so the table must not outlive it.
    table.cell = [&model](int row, int column) { return model.data(model.index(row, column)).toString(); };
    return table;
}

ReportTable tableOf(GridRows &rows)
{
    ReportTable table;
    const QAbstractItemModel &header = rows.header();
    // Makes the first row current, so that the alignments below can be read from it; false means
    // the result is empty.
    const bool any = rows.seek(0);
    for (int column = 0; column < rows.columnCount(); ++column) {
        table.titles.append(header.headerData(column, Qt::Horizontal).toString());
        const QVariant aligned = any ? rows.data(column, Qt::TextAlignmentRole) : QVariant();
        table.alignments.append(aligned.isValid() ? Qt::Alignment(aligned.toInt()) & Qt::AlignHorizontal_Mask
                                                  : Qt::Alignment(Qt::AlignLeft));
    }
    // The total is not known ahead for streamed rows, so the table gets a test for each row
    // instead of a rowCount. Both callbacks move the same GridRows, which must outlive the table.
    table.rowExists = [&rows](int row) { return rows.seek(row); };
    table.cell = [&rows](int row, int column) {
        // Another callback may have moved the current row, so it is set again here; this is cheap
        // while the row is in the packet held, but an earlier packet means reading again from the
        // start.
        rows.seek(row);
        return rows.data(column, Qt::DisplayRole).toString();
    };
    return table;
}

void preparePrinter(const GridReport &report, QPrinter &printer)
{
    PrintPreview::setUp(printer, report.title, false);
    // The fit is tested with the same body font that render uses, so the orientation chosen suits
    // the table that is painted.
    if ((report.model || report.rows)
        && !ReportWriter::tableFits(tableOfReport(report), PrintFont::song(BodyPoints), printer))
        printer.setPageOrientation(QPageLayout::Landscape);
}

int render(const GridReport &report, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(printtexts::printerUnavailable());
    ReportWriter writer(painter, device, PrintFont::song(BodyPoints));
    writer.text(report.title, PrintFont::song(TitlePoints, true), Qt::AlignHCenter);
    writer.space(6);
    for (const QString &line : report.conditions)
        writer.text(line);
    writer.space(6);
    if (report.model || report.rows)
        writer.table(tableOfReport(report));
    writer.space(6);
    for (const QString &line : report.totals)
        writer.text(line);
    const int pages = writer.finish();
    painter.end();
    return pages;
}

int printToPdf(const GridReport &report, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    preparePrinter(report, printer);
    const int pages = render(report, printer);
    // Checked only after render has ended its painter, which is when the PDF is completed.
    PrintPreview::checkWritten(path);
    return pages;
}

void preview(const GridReport &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(report, printer);
    // The callback keeps a reference to the report, so the report must live as long as the preview
    // may paint; GridReportMenu::print passes a temporary that lasts until this function returns.
    PrintPreview::show(printer, report.title, parent, [&report](QPrinter &target) { render(report, target); });
}

} // namespace GridPrint
