#pragma once
// Writes a printed report down the pages of a printer or PDF file, block after block,
// each measured on that device before it is placed:
// - texts (titles, conditions, totals) are wrapped to the page width and always
//   printed whole, each on lines of its own; one that does not fit the rest of the
//   page starts the next page;
// - tables get columns sized to their content within the page width (ColumnFit); when
//   the natural widths do not fit, the font is made smaller, down to a limit, before
//   any cell wraps; rows never split, and the column titles head every page;
// - each page has a footer line, "第 n 页" by default, counted within a page group
//   (one invoice of several, say).
// Sizes given to the writer are in points; the writer turns them into device pixels.
#include "ReportTable.h"

#include <QFont>
#include <QRectF>
#include <functional>

class QPagedPaintDevice;
class QPainter;

class ReportWriter {
public:
    // `painter` is active on `device`; the page is the device's printable area.
    // `body` is the font of tables and ordinary texts.
    ReportWriter(QPainter &painter, QPagedPaintDevice &device, const QFont &body);

    // Whether the table's columns fit the device's page width side by side at `font`
    // (before the page is begun: the choice of orientation).
    static bool tableFits(const ReportTable &table, const QFont &font, QPagedPaintDevice &device);

    // Points to device pixels.
    qreal points(qreal value) const;
    qreal pageWidth() const { return m_page.width(); }
    const QFont &body() const { return m_body; }

    // A text on lines of its own, wrapped to the page width.
    void text(const QString &text, const QFont &font, Qt::Alignment alignment = Qt::AlignLeft);
    void text(const QString &text) { this->text(text, m_body); }
    // Several short texts side by side in equal cells, `perLine` to a line when each
    // fits its cell; otherwise fewer to a line, down to one wrapped text per line.
    void texts(const QStringList &items, int perLine);
    // Empty room of the given height, dropped at the top of a page.
    void space(qreal pointsHigh);
    // The table; `continued` (may be empty) is written at the top of every further
    // page the table runs onto, before its column titles.
    void table(const ReportTable &table, const std::function<void()> &continued = {});

    // The footer text of a page, from its number within the group.
    void setFooter(std::function<QString(int page)> footer) { m_footer = std::move(footer); }
    // Starts a page group: a new page (unless nothing was written yet) numbered 1.
    void startGroup();
    void newPage();
    // Writes the last page's footer; returns the number of pages.
    int finish();

    // Where the next block goes, in device pixels.
    qreal y() const { return m_y; }

private:
    void ensureRoom(qreal height);
    void drawFooter();

    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    QFont m_body;
    QRectF m_page;
    qreal m_bottom = 0; // lowest y a block may reach: above the footer
    qreal m_y = 0;
    int m_pages = 1;
    int m_pageInGroup = 1;
    bool m_blankPage = true;
    std::function<QString(int)> m_footer;
};
