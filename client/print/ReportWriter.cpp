/*
 * Places blocks down the page by moving one position, m_y, from the top of the page towards
 * m_bottom, the limit above the footer. text, texts and table first measure with TextBlock, start
 * a new page if the height does not fit, then draw and advance m_y. A footer is drawn only when
 * its page is left or the report finished, so it uses the m_footer and m_pageInGroup in force at
 * that moment. finish therefore has to follow the last block.
 */
#include "ReportWriter.h"

#include "ColumnFit.h"
#include "TextBlock.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

// Tables shrink their font to no less than this before their cells wrap.
constexpr qreal SmallestTablePoints = 6.5;
constexpr qreal ShrinkStep = 0.5;
constexpr qreal CellPaddingPoints = 2;

QFont sized(const QFont &font, qreal points)
{
    QFont f = font;
    f.setPointSizeF(points);
    return f;
}

QFont bold(const QFont &font)
{
    QFont f = font;
    f.setBold(true);
    return f;
}

// Column widths in device pixels for ColumnFit; both lists include the padding on both sides.
struct Measured {
    QList<qreal> natural; // text width plus padding
    QList<qreal> minimum;
};

// Takes the widest title or cell of each column, with titles measured in bold because that is how
// they are drawn. Each call walks all rows from 0, so the source must be able to answer for the
// same rows again when the table is drawn.
Measured measure(const ReportTable &table, const QFont &font, QPaintDevice *device, qreal padding)
{
    const QFontMetricsF metrics(font, device);
    const QFontMetricsF titleMetrics(bold(font), device);
    // U+4E2D is a full-width Chinese character, so a column at its minimum still holds one such
    // character per line.
    const qreal oneCharacter = metrics.horizontalAdvance(QChar(0x4E2D)) + 2 * padding;
    Measured m;
    QList<qreal> widest;
    for (int column = 0; column < table.columnCount(); ++column)
        widest.append(titleMetrics.horizontalAdvance(table.titles[column]));
    // Row by row: a source read in packets is read once.
    for (int row = 0; table.hasRow(row); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            widest[column] = std::max(widest[column], metrics.horizontalAdvance(table.cell(row, column)));
    for (int column = 0; column < table.columnCount(); ++column) {
        const qreal natural = widest[column] + 2 * padding;
        m.natural.append(natural);
        // Numbers are not broken; texts may wrap down to one character a line.
        const bool number = table.alignment(column) & Qt::AlignRight;
        // The smaller value is taken so that a column of very narrow texts never has a minimum
        // above its natural width.
        m.minimum.append(number ? natural : std::min(natural, oneCharacter));
    }
    return m;
}

} // namespace

bool ReportWriter::tableFits(const ReportTable &table, const QFont &font, QPagedPaintDevice &device)
{
    // Uses the same natural widths and padding as table, so a yes for the body font means table
    // keeps that font size.
    const qreal width = device.pageLayout().paintRectPixels(device.logicalDpiX()).width();
    return ColumnFit::fits(measure(table, font, &device, CellPaddingPoints * device.logicalDpiY() / 72.0).natural,
                           width);
}

ReportWriter::ReportWriter(QPainter &painter, QPagedPaintDevice &device, const QFont &body)
    : m_painter(painter)
    , m_device(device)
    , m_body(body)
{
    // The painter's origin is the top left of the printable area, on printers and PDF
    // writers alike.
    m_page = QRectF(QPointF(0, 0), QSizeF(device.pageLayout().paintRectPixels(device.logicalDpiX()).size()));
    // Reserves one body line plus 6 points of distance, so blocks end clear of the footer text.
    const qreal footerHeight = QFontMetricsF(m_body, &m_device).height() + points(6);
    m_bottom = m_page.bottom() - footerHeight;
    m_y = m_page.top();
    m_footer = [](int page) { return QStringLiteral("第 %1 页").arg(page); };
}

qreal ReportWriter::points(qreal value) const
{
    // A point is 1/72 inch: at 600 dpi, 12 points become 100 pixels.
    return value * m_device.logicalDpiY() / 72.0;
}

void ReportWriter::ensureRoom(qreal height)
{
    // On a blank page no further break is made, as a block taller than the page would not fit on
    // the next one either and would only leave an empty page behind.
    if (m_y + height > m_bottom && !m_blankPage)
        newPage();
}

void ReportWriter::text(const QString &text, const QFont &font, Qt::Alignment alignment)
{
    const TextBlock block(text, font, &m_device);
    const qreal height = block.heightAt(m_page.width());
    ensureRoom(height);
    block.draw(m_painter, QRectF(m_page.left(), m_y, m_page.width(), height), alignment);
    m_y += height;
    m_blankPage = false;
}

void ReportWriter::texts(const QStringList &items, int perLine)
{
    if (items.isEmpty())
        return;
    int columns = std::max(1, perLine);
    const QFontMetricsF metrics(m_body, &m_device);
    const qreal gap = points(12);
    // Lowers the number of columns until every item fits its cell with a 12 point gap, so
    // neighbours do not touch. One column is accepted without a test, since its text can wrap.
    for (; columns > 1; --columns) {
        const qreal cell = m_page.width() / columns;
        if (std::all_of(items.begin(), items.end(),
                        [&](const QString &item) { return metrics.horizontalAdvance(item) + gap <= cell; }))
            break;
    }
    const qreal cell = m_page.width() / columns;
    for (qsizetype first = 0; first < items.size(); first += columns) {
        QList<TextBlock> line;
        qreal height = 0;
        for (qsizetype i = first; i < std::min(items.size(), first + columns); ++i) {
            line.append(TextBlock(items[i], m_body, &m_device));
            height = std::max(height, line.last().heightAt(columns == 1 ? m_page.width() : cell));
        }
        // The tallest item sets the height for the line, which keeps side-by-side items on the
        // same page.
        ensureRoom(height);
        for (qsizetype i = 0; i < line.size(); ++i)
            line[i].draw(m_painter, QRectF(m_page.left() + i * cell, m_y, columns == 1 ? m_page.width() : cell, height),
                         Qt::AlignLeft);
        m_y += height;
        m_blankPage = false;
    }
}

void ReportWriter::space(qreal pointsHigh)
{
    if (!m_blankPage)
        m_y = std::min(m_bottom, m_y + points(pointsHigh));
}

// Settles the font size, then the column widths, and only then builds and draws the rows, so every
// page of the table has the same columns. The drawing pass builds one row at a time.
void ReportWriter::table(const ReportTable &table, const std::function<void()> &continued)
{
    const int columns = table.columnCount();
    if (columns == 0)
        return;
    const qreal padding = points(CellPaddingPoints);
    const qreal width = m_page.width();

    // The largest font, down to the smallest, at which the natural widths fit; the
    // estimate scales the body font's widths, the widths then come from the chosen font.
    const qreal bodyPoints = m_body.pointSizeF();
    Measured measured = measure(table, m_body, &m_device, padding);
    qreal chosen = bodyPoints;
    if (!ColumnFit::fits(measured.natural, width)) {
        QList<qreal> text = measured.natural;
        for (qreal &w : text)
            w -= 2 * padding;
        // A 10 point body tries 9.5, 9 and so on down to 6.5. If nothing fits, the last size tried
        // stays and the text columns wrap.
        while (chosen - ShrinkStep >= SmallestTablePoints) {
            chosen -= ShrinkStep;
            QList<qreal> estimate;
            // Only the text scales, the padding is added back unchanged. A text 100 pixels wide at
            // 10 points is estimated at 100 * 0.95 * 1.02 = 96.9 for 9.5 points.
            for (qreal w : text)
                estimate.append(w * chosen / bodyPoints * 1.02 + 2 * padding);
            if (ColumnFit::fits(estimate, width))
                break;
        }
        measured = measure(table, sized(m_body, chosen), &m_device, padding);
    }
    const QFont font = sized(m_body, chosen);
    const QFont titleFont = bold(font);
    const QList<qreal> widths = ColumnFit::widths(measured.natural, measured.minimum, width);
    QList<qreal> lefts{m_page.left()};
    for (qreal w : widths)
        lefts.append(lefts.last() + w);

    QPen pen(Qt::black);
    pen.setWidthF(points(0.5));

    auto rowHeight = [&](const QList<TextBlock> &cells) {
        qreal height = 0;
        for (int c = 0; c < columns; ++c)
            height = std::max(height, cells[c].heightAt(std::max(qreal(1), widths[c] - 2 * padding)));
        return height + 2 * padding;
    };
    auto drawRow = [&](const QList<TextBlock> &cells, qreal height, bool titles) {
        m_painter.setPen(pen);
        for (int c = 0; c < columns; ++c) {
            const QRectF box(lefts[c], m_y, widths[c], height);
            m_painter.drawRect(box);
            const Qt::Alignment alignment = titles ? Qt::AlignHCenter : table.alignment(c);
            cells[c].draw(m_painter, box.adjusted(padding, padding, -padding, -padding), alignment);
        }
        m_y += height;
        m_blankPage = false;
    };

    QList<TextBlock> titleCells;
    for (int c = 0; c < columns; ++c)
        titleCells.append(TextBlock(table.titles[c], titleFont, &m_device));
    const qreal titleHeight = rowHeight(titleCells);

    auto cellsOf = [&](int row) {
        QList<TextBlock> cells;
        cells.reserve(columns);
        for (int c = 0; c < columns; ++c)
            cells.append(TextBlock(table.cell(row, c), font, &m_device));
        return cells;
    };

    // The titles stay with the first row.
    const bool any = table.hasRow(0);
    QList<TextBlock> next = any ? cellsOf(0) : QList<TextBlock>();
    qreal nextHeight = any ? rowHeight(next) : 0;
    ensureRoom(titleHeight + nextHeight);
    drawRow(titleCells, titleHeight, true);
    // Row 0 reuses the stored answer and the cells already built above; later rows are asked for
    // one after the other.
    for (int row = 0; row == 0 ? any : table.hasRow(row); ++row) {
        if (row > 0) {
            next = cellsOf(row);
            nextHeight = rowHeight(next);
        }
        // The row is measured before it is drawn, so it moves to the next page whole. The
        // continuation heading and the titles advance m_y before the row is placed.
        if (m_y + nextHeight > m_bottom) {
            newPage();
            if (continued)
                continued();
            drawRow(titleCells, titleHeight, true);
        }
        drawRow(next, nextHeight, false);
    }
    // Drawing cells leaves their font set on the painter, so the body font is put back.
    m_painter.setFont(m_body);
}

void ReportWriter::drawFooter()
{
    if (!m_footer)
        return;
    const TextBlock block(m_footer(m_pageInGroup), m_body, &m_device);
    block.draw(m_painter, QRectF(m_page.left(), m_page.bottom() - block.lineHeight(), m_page.width(), block.lineHeight()),
               Qt::AlignHCenter);
}

void ReportWriter::newPage()
{
    // The footer comes first, while the device is still on the old page and m_pageInGroup still
    // holds that page's number.
    drawFooter();
    m_device.newPage();
    ++m_pages;
    ++m_pageInGroup;
    m_y = m_page.top();
    m_blankPage = true;
}

void ReportWriter::startGroup()
{
    if (!m_blankPage)
        newPage();
    // Set after newPage, which has just raised the counter. For the first group the page is still
    // blank, so no empty sheet precedes it.
    m_pageInGroup = 1;
}

int ReportWriter::finish()
{
    drawFooter();
    return m_pages;
}
