/*
 * Measures a text once for a device and font, then answers for its height at a width and draws it
 * in a box. A text that fits takes a direct one-line path; a longer one is laid out with
 * QTextLayout. Measuring and drawing must use the same width, wrapping and line height, or a row
 * would be drawn taller than the room reserved for it.
 */
#include "TextBlock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {
QTextOption wrapping(Qt::Alignment alignment)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}
} // namespace

// Keeps the device pointer for later layouts, so the device has to outlive the block.
TextBlock::TextBlock(const QString &text, const QFont &font, QPaintDevice *device)
    : m_text(text)
    , m_font(font)
    , m_device(device)
{
    const QFontMetricsF metrics(font, device);
    m_natural = metrics.horizontalAdvance(text);
    m_lineHeight = metrics.height();
}

int TextBlock::lineCount(qreal width) const
{
    // An empty text still counts as one line, which gives a table row of empty cells its normal
    // height.
    if (m_text.isEmpty() || m_natural <= width)
        return 1;
    QTextLayout layout(m_text, m_font, m_device);
    layout.setTextOption(wrapping(Qt::AlignLeft));
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it must be set before the next
        // createLine.
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

qreal TextBlock::heightAt(qreal width) const
{
    return lineCount(width) * m_lineHeight;
}

void TextBlock::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const
{
    if (m_text.isEmpty())
        return;
    painter.setFont(m_font);
    // The same test as in lineCount, so the one-line path is taken exactly when one line was
    // reserved.
    if (m_natural <= box.width()) {
        // One line: the common case, without a layout of its own.
        painter.drawText(QRectF(box.left(), box.top(), box.width(), m_lineHeight),
                         int(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, m_text);
        return;
    }
    QTextLayout layout(m_text, m_font, m_device);
    layout.setTextOption(wrapping(alignment & Qt::AlignHorizontal_Mask));
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        line.setPosition(QPointF(0, y));
        // Advances by the stored height instead of the layout's own, so three lines take exactly
        // the 3 * m_lineHeight that heightAt reports.
        y += m_lineHeight;
    }
    layout.endLayout();
    layout.draw(&painter, box.topLeft());
}
