#include "GridPrint.h"

#include "CommandGuard.h"
#include "Error.h"
#include "WindowLook.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <numeric>

namespace GridPrint {
namespace {

struct Layout {
    QRect page;             // printable area in device pixels
    QList<int> columnLefts; // x of every column, then the right edge
    int rowHeight = 0;
    int padding = 0;
};

QList<int> widthsOf(const GridReport &report)
{
    const int columns = report.model ? report.model->columnCount() : 0;
    QList<int> widths = report.columnWidths;
    widths.resize(columns);
    for (int &w : widths)
        if (w <= 0)
            w = 100;
    return widths;
}

Layout layoutFor(const GridReport &report, QPainter &painter, const QRect &page)
{
    Layout layout;
    layout.page = page;
    const QFontMetrics metrics(painter.font());
    layout.padding = metrics.averageCharWidth() / 2 + 1;
    layout.rowHeight = metrics.height() + 2 * layout.padding;
    const QList<int> widths = widthsOf(report);
    const double total = std::max(1, std::accumulate(widths.begin(), widths.end(), 0));
    double x = page.left();
    layout.columnLefts.append(page.left());
    for (int w : widths) {
        x += page.width() * (w / total);
        layout.columnLefts.append(int(x));
    }
    return layout;
}

void drawRow(QPainter &painter, const Layout &layout, int top, const QStringList &cells, const QList<int> &alignments)
{
    const QFontMetrics metrics(painter.font());
    for (int column = 0; column + 1 < layout.columnLefts.size(); ++column) {
        const QRect cell(layout.columnLefts[column], top, layout.columnLefts[column + 1] - layout.columnLefts[column],
                         layout.rowHeight);
        painter.drawRect(cell);
        const QRect text = cell.adjusted(layout.padding, 0, -layout.padding, 0);
        const QString shown = metrics.elidedText(cells.value(column), Qt::ElideRight, text.width());
        painter.drawText(text, alignments.value(column, Qt::AlignLeft | Qt::AlignVCenter), shown);
    }
}

QStringList rowTexts(const QAbstractItemModel &model, int row)
{
    QStringList cells;
    const int columns = model.columnCount();
    cells.reserve(columns);
    for (int column = 0; column < columns; ++column)
        cells.append(row < 0 ? model.headerData(column, Qt::Horizontal).toString()
                             : model.data(model.index(row, column)).toString());
    return cells;
}

QList<int> alignmentsOf(const QAbstractItemModel &model)
{
    QList<int> alignments;
    for (int column = 0; column < model.columnCount(); ++column) {
        const QVariant aligned = model.rowCount() > 0 ? model.data(model.index(0, column), Qt::TextAlignmentRole)
                                                      : QVariant();
        alignments.append(aligned.isValid() ? aligned.toInt() : int(Qt::AlignLeft | Qt::AlignVCenter));
    }
    return alignments;
}

} // namespace

void preparePrinter(const GridReport &report, QPrinter &printer)
{
    printer.setDocName(report.title);
    printer.setCreator(QStringLiteral("Quenby"));
    const QList<int> widths = widthsOf(report);
    const bool wide = widths.size() > 6;
    printer.setPageOrientation(wide ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

int render(const GridReport &report, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(QStringLiteral("无法开始打印：打印机或输出文件不可用。"));
    const int dpi = printer.resolution();
    auto pointsToPixels = [dpi](double points) { return int(points * dpi / 72.0); };
    QFont bodyFont = WindowLook::songTi(9);
    QFont titleFont = WindowLook::songTi(16);
    titleFont.setBold(true);
    painter.setFont(bodyFont);

    const QRect page = painter.viewport();
    const Layout layout = layoutFor(report, painter, page);
    const int footer = layout.rowHeight + pointsToPixels(4);
    const int bottom = page.bottom() - footer;
    int pageNumber = 1;
    int y = page.top();

    auto drawFooter = [&] {
        painter.setFont(bodyFont);
        painter.drawText(QRect(page.left(), page.bottom() - layout.rowHeight, page.width(), layout.rowHeight),
                         Qt::AlignCenter, QStringLiteral("第 %1 页").arg(pageNumber));
    };
    auto newPage = [&] {
        drawFooter();
        printer.newPage();
        ++pageNumber;
        y = page.top();
    };
    auto textLine = [&](const QString &text, const QFont &font, int flags) {
        painter.setFont(font);
        const int height = QFontMetrics(font).height() + pointsToPixels(3);
        if (y + height > bottom)
            newPage();
        painter.drawText(QRect(page.left(), y, page.width(), height), flags | Qt::AlignVCenter, text);
        y += height;
    };

    textLine(report.title, titleFont, Qt::AlignHCenter);
    y += pointsToPixels(4);
    for (const QString &line : report.conditions)
        textLine(line, bodyFont, Qt::AlignLeft);
    y += pointsToPixels(4);

    if (report.model) {
        const QAbstractItemModel &model = *report.model;
        const QStringList header = rowTexts(model, -1);
        const QList<int> alignments = alignmentsOf(model);
        QFont headerFont = bodyFont;
        headerFont.setBold(true);
        auto drawHeader = [&] {
            painter.setFont(headerFont);
            drawRow(painter, layout, y, header, {});
            painter.setFont(bodyFont);
            y += layout.rowHeight;
        };
        if (y + 2 * layout.rowHeight > bottom)
            newPage();
        drawHeader();
        const int rows = model.rowCount();
        for (int row = 0; row < rows; ++row) {
            if (y + layout.rowHeight > bottom) {
                newPage();
                drawHeader();
            }
            drawRow(painter, layout, y, rowTexts(model, row), alignments);
            y += layout.rowHeight;
        }
    }
    y += pointsToPixels(4);
    for (const QString &line : report.totals)
        textLine(line, bodyFont, Qt::AlignLeft);
    drawFooter();
    painter.end();
    return pageNumber;
}

int printToPdf(const GridReport &report, const QString &path)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    preparePrinter(report, printer);
    const int pages = render(report, printer);
    if (!QFile::exists(path))
        throw AppError(QStringLiteral("无法写入文件“%1”。").arg(path));
    return pages;
}

void preview(const GridReport &report, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    preparePrinter(report, printer);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印预览 - %1").arg(report.title));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&report, &dialog](QPrinter *target) { runCommand(&dialog, [&] { render(report, *target); }); });
    dialog.exec();
}

} // namespace GridPrint
