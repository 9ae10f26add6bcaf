#pragma once
// A text measured on the device it is printed on and wrapped to a width: at word
// boundaries where there are any, between any two characters where a word (a long
// code, a date) does not fit, so that nothing is ever cut. Every size is in the
// device's pixels.
#include <QFont>
#include <QString>

class QPaintDevice;
class QPainter;

class TextBlock {
public:
    TextBlock(const QString &text, const QFont &font, QPaintDevice *device);

    // The width of the text on one line, without wrapping.
    qreal naturalWidth() const { return m_natural; }
    // The height of one line of this font.
    qreal lineHeight() const { return m_lineHeight; }
    // The height the text takes wrapped to `width`.
    qreal heightAt(qreal width) const;
    // Draws the text wrapped to the rectangle's width from its top, aligned within it
    // horizontally (Qt::AlignLeft, AlignHCenter or AlignRight).
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const;

private:
    int lineCount(qreal width) const;

    QString m_text;
    QFont m_font;
    QPaintDevice *m_device;
    qreal m_natural = 0;
    qreal m_lineHeight = 0;
};
