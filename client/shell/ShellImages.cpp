/*
 * Paints the shell's icons and pictures with QPainter. The icon builders share one path: canvas()
 * makes an enlarged transparent pixmap, beginGrid() scales the painter to match, a drawing helper
 * works in logical units, and finished() sets the pixel ratio once the painter has ended. The
 * order matters, because a ratio set earlier would be applied on top of the painter's own scale.
 * The splash picture and the program icon leave this path and work in plain pixels.
 */
#include "ShellImages.h"
#include "SharedTexts.h"

#include "WindowLook.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace ShellImages {
namespace {

// Icons are drawn on a 16-unit grid at twice the resolution, so they stay sharp on
// high-density screens.
constexpr int Scale = 2;

// Takes logical units: 16 by 16 gives 32 by 32 pixels. The fill is needed because a new QPixmap
// starts with undefined content.
QPixmap canvas(int width, int height)
{
    QPixmap pixmap(width * Scale, height * Scale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void beginGrid(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Scale, Scale);
}

// Marks the pixels as double density, so a 32-pixel pixmap is laid out as 16 logical units.
QPixmap finished(QPixmap pixmap)
{
    pixmap.setDevicePixelRatio(Scale);
    return pixmap;
}

const QColor Ink(40, 48, 72);
const QColor Paper(252, 252, 246);
const QColor Blue(52, 101, 164);
const QColor Orange(230, 140, 40);
const QColor Green(78, 154, 6);
const QColor Red(204, 40, 40);

// A sheet with its top right corner folded. For a rectangle at (2, 1.5) of width 8 the fold is
// 2.4, so the cut runs from (7.6, 1.5) to (10, 3.9). The fill is opaque and hides what was drawn
// below it.
void page(QPainter &p, const QRectF &r, const QColor &fill = Paper)
{
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(fill);
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// The lines are not clipped to r, so the caller must choose a count that fits: with top 2.5,
// height 12 and count 4 they fall at 6.5, 9, 11.5 and 14, just above the bottom at 14.5.
void lines(QPainter &p, const QRectF &r, int count)
{
    p.setPen(QPen(QColor(140, 150, 170), 0.8));
    for (int i = 0; i < count; ++i) {
        const qreal y = r.top() + 4 + i * 2.5;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

// x is the middle of the figure and y its top. With y 1.5 and size 13 the head ends at 7.22 and
// the shirt runs from 7.74 to 14.24.
void person(QPainter &p, qreal x, qreal y, qreal size, const QColor &shirt)
{
    p.setPen(QPen(Ink, 0.7));
    p.setBrush(QColor(250, 214, 170));
    p.drawEllipse(QRectF(x - size * 0.22, y, size * 0.44, size * 0.44));
    p.setBrush(shirt);
    p.drawRoundedRect(QRectF(x - size * 0.38, y + size * 0.48, size * 0.76, size * 0.5), size * 0.2,
                      size * 0.2);
}

void key(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(QColor(236, 196, 60));
    const qreal d = r.height() * 0.55;
    p.drawEllipse(QRectF(r.left(), r.top(), d, d));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(r.left() + d * 0.3, r.top() + d * 0.3, d * 0.3, d * 0.3));
    p.setPen(QPen(QColor(160, 120, 20), r.height() * 0.14, Qt::SolidLine, Qt::RoundCap));
    // On the diagonal a circle's edge lies at about 0.854 of its bounding box, so 0.85 starts the
    // shaft right at the ring.
    const QPointF start(r.left() + d * 0.85, r.top() + d * 0.85);
    const QPointF end(r.right(), r.bottom());
    p.drawLine(start, end);
    // The tooth leaves the shaft a fifth of the way back from the tip and points up and to the
    // right.
    const QPointF tooth(end.x() - r.width() * 0.2, end.y() - r.height() * 0.2);
    p.drawLine(tooth, tooth + QPointF(r.width() * 0.12, -r.height() * 0.12));
}

// The title bar is 2.5 units high whatever the size of the frame, and is painted over the frame's
// top edge.
void windowFrame(QPainter &p, const QRectF &r)
{
    p.setPen(QPen(Ink, 0.8));
    p.setBrush(Paper);
    p.drawRect(r);
    p.setBrush(Blue);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 2.5));
}

// The case numbers are the indexes that callers pass to mainImage(). drawNavigation() and
// cancelGlyph() also borrow cases 10 and 4, so renumbering has to include them. An unknown index
// draws nothing and leaves the icon transparent.
void drawMain(QPainter &p, int index)
{
    switch (index) {
    case 0: { // cut
        p.setPen(QPen(Ink, 1.2));
        p.drawLine(QPointF(5, 2), QPointF(10, 10));
        p.drawLine(QPointF(11, 2), QPointF(6, 10));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Red, 1.2));
        p.drawEllipse(QRectF(2.5, 10, 4, 4));
        p.drawEllipse(QRectF(9.5, 10, 4, 4));
        break;
    }
    case 1: // copy
        page(p, QRectF(2, 1.5, 8, 10));
        // Drawn second so that its opaque fill covers part of the first sheet.
        page(p, QRectF(6, 4.5, 8, 10));
        lines(p, QRectF(6, 5.5, 8, 9), 3);
        break;
    case 2: // paste
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(QColor(180, 130, 70));
        p.drawRoundedRect(QRectF(2, 2.5, 10, 12), 1, 1);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(5, 1.5, 4, 2.5));
        page(p, QRectF(7, 6, 7.5, 9));
        break;
    case 3: // find
        p.setPen(QPen(Ink, 1.4));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.setPen(QPen(Ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    case 4: // delete
        p.setPen(QPen(Red, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case 5: { // exit: an open door and an arrow
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(QColor(160, 110, 60));
        p.drawRect(QRectF(2, 1.5, 7, 13));
        p.setBrush(QColor(250, 230, 120));
        p.drawEllipse(QRectF(6.5, 7.5, 1.5, 1.5));
        p.setPen(QPen(Green, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 8), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 5.5), QPointF(14.5, 8));
        p.drawLine(QPointF(12, 10.5), QPointF(14.5, 8));
        break;
    }
    case 6: // new
        page(p, QRectF(3, 1.5, 10, 13));
        p.setPen(QPen(Orange, 1.2));
        p.drawLine(QPointF(11, 9), QPointF(11, 14));
        p.drawLine(QPointF(8.5, 11.5), QPointF(13.5, 11.5));
        break;
    case 7: { // open
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(QColor(240, 200, 90));
        p.drawRect(QRectF(1.5, 4, 12, 9.5));
        // The front leans out to x 15, past the body's right edge at 13.5, which makes the folder
        // look open.
        QPainterPath flap;
        flap.moveTo(3.5, 7);
        flap.lineTo(15, 7);
        flap.lineTo(13.5, 13.5);
        flap.lineTo(1.5, 13.5);
        flap.closeSubpath();
        p.setBrush(QColor(250, 225, 130));
        p.drawPath(flap);
        break;
    }
    case 8: // save
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(Blue);
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 1, 1);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2, 7, 4.5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(5, 9, 6, 5));
        break;
    case 9: { // refresh
        p.setPen(QPen(Green, 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The arc runs from 30 to 310 degrees and leaves a gap of 80 on the right; the arrow head
        // sits at the 30-degree end, near (12.3, 5.5).
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
        p.setBrush(Green);
        QPolygonF head{QPointF(11.5, 1.5), QPointF(14.5, 5.5), QPointF(10, 6)};
        p.drawPolygon(head);
        break;
    }
    case 10: // people
        person(p, 5.5, 2, 8, Orange);
        person(p, 10.5, 4.5, 8.5, Blue);
        break;
    case 11: // document
        page(p, QRectF(3, 1.5, 10, 13));
        lines(p, QRectF(3, 2.5, 10, 12), 4);
        break;
    case 12: // calendar
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(Paper);
        p.drawRect(QRectF(2, 3, 12, 11));
        p.setBrush(Red);
        p.drawRect(QRectF(2, 3, 12, 3));
        p.setPen(QPen(Ink, 1));
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                p.drawPoint(QPointF(4.5 + c * 3.5, 8.5 + r * 3));
        break;
    case 13: // key
        key(p, QRectF(1.5, 1.5, 13, 13));
        break;
    case 14: // printer
        p.setPen(QPen(Ink, 0.8));
        // The order makes the paper seem to pass through: this sheet reaches down to 7.5 and is
        // covered from 6 on by the body, while the lower sheet is painted over the body.
        page(p, QRectF(4, 1.5, 8, 6));
        p.setBrush(QColor(190, 190, 200));
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6.5), 1, 1);
        p.setBrush(Paper);
        p.drawRect(QRectF(4, 10.5, 8, 4));
        p.setBrush(Green);
        p.drawEllipse(QRectF(11.5, 7.5, 1.5, 1.5));
        break;
    case 15: // tile horizontally: one window above the other
        windowFrame(p, QRectF(1.5, 1.5, 13, 6));
        windowFrame(p, QRectF(1.5, 8.5, 13, 6));
        break;
    case 16: // tile vertically: side by side
        windowFrame(p, QRectF(1.5, 1.5, 6, 13));
        windowFrame(p, QRectF(8.5, 1.5, 6, 13));
        break;
    case 17: // cascade
        // Back to front: each later frame overlaps the one before it.
        windowFrame(p, QRectF(1.5, 1.5, 9, 8));
        windowFrame(p, QRectF(4, 4, 9, 8));
        windowFrame(p, QRectF(6.5, 6.5, 8, 8));
        break;
    default:
        break;
    }
}

// Expects a painter in units of a 32 by 32 tile, unlike the 16-unit grid of drawMain().
void drawNavigation(QPainter &p, int index)
{
    // A rounded tile in a colour of its own, with the subject drawn on it.
    static const QColor tiles[] = {QColor(236, 196, 60), QColor(120, 170, 220), QColor(240, 160, 90),
                                   QColor(150, 200, 120), QColor(200, 140, 210), QColor(110, 190, 190),
                                   QColor(230, 120, 120)};
    // Indexes from 7 on reuse the colours from the start; the index must not be negative, since
    // the remainder would be negative too.
    const QColor tile = tiles[index % 7];
    QLinearGradient fill(0, 0, 0, 32);
    fill.setColorAt(0, tile.lighter(135));
    fill.setColorAt(1, tile.darker(110));
    p.setPen(QPen(tile.darker(150), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.save();
    // Maps the 16-unit grid onto 4 to 28 of the tile (4 + 16 * 1.5 = 28), leaving an equal margin
    // on all sides, so the subjects can use the same helpers as the small icons.
    p.translate(4, 4);
    p.scale(1.5, 1.5);
    switch (index) {
    case 0: key(p, QRectF(1.5, 1.5, 13, 13)); break;
    case 1: { // goods: a box
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(QColor(210, 160, 100));
        p.drawRect(QRectF(2, 5, 12, 9));
        p.setBrush(QColor(230, 190, 130));
        QPolygonF lid{QPointF(2, 5), QPointF(5, 2), QPointF(16, 2), QPointF(14, 5)};
        p.drawPolygon(lid);
        break;
    }
    case 2: drawMain(p, 10); break;
    case 3: person(p, 8, 1.5, 13, Green); break;
    case 4: page(p, QRectF(3, 1.5, 10, 13)); lines(p, QRectF(3, 2.5, 10, 12), 4); break;
    case 5: { // order list
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(Paper);
        p.drawRect(QRectF(2, 2, 12, 12));
        p.setPen(QPen(Blue, 1));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(4, 4.5 + i * 2.7), QPointF(12, 4.5 + i * 2.7));
        break;
    }
    // Index 6, which the program icon uses, and anything not listed above end here.
    default: { // summary: a bar chart
        p.setPen(QPen(Ink, 0.6));
        const qreal heights[] = {5, 9, 7, 12};
        const QColor bars[] = {Red, Blue, Green, Orange};
        for (int i = 0; i < 4; ++i) {
            p.setBrush(bars[i]);
            // The bars stand on a common base line at y 14, so a height of 9 starts at y 5.
            p.drawRect(QRectF(2 + i * 3.2, 14 - heights[i], 2.6, heights[i]));
        }
        break;
    }
    }
    // Takes back the shift and scale, so the caller's painter is in tile units again.
    p.restore();
}

} // namespace

QIcon mainImage(int index)
{
    QPixmap pixmap = canvas(16, 16);
    QPainter p(&pixmap);
    beginGrid(p);
    drawMain(p, index);
    // The painter must let go of the pixmap before it is copied and given its pixel ratio.
    p.end();
    return QIcon(finished(pixmap));
}

QPixmap navigationIcon(int index)
{
    QPixmap pixmap = canvas(32, 32);
    QPainter p(&pixmap);
    beginGrid(p);
    drawNavigation(p, index);
    p.end();
    return finished(pixmap);
}

QPixmap sideStrip(int height)
{
    // A pixmap of height 0 would be null and could not be painted on.
    height = qMax(height, 1);
    QPixmap pixmap = canvas(31, height);
    QPainter p(&pixmap);
    beginGrid(p);
    QLinearGradient fill(0, 0, 31, 0);
    fill.setColorAt(0, QColor(120, 110, 200));
    fill.setColorAt(1, QColor(200, 200, 250));
    p.fillRect(QRectF(0, 0, 31, height), fill);
    p.setPen(Qt::NoPen);
    // Centres fall at 12, 40, 68 and so on. One close to the lower edge is cut off: at height 14
    // the first diamond, spanning 7 to 17, loses its tip.
    for (int y = 12; y < height; y += 28) { // a column of small diamonds
        p.setBrush(QColor(255, 255, 255, 150));
        QPolygonF diamond{QPointF(15.5, y - 5), QPointF(20.5, y), QPointF(15.5, y + 5), QPointF(10.5, y)};
        p.drawPolygon(diamond);
    }
    p.end();
    return finished(pixmap);
}

QPixmap splashPicture()
{
    // Real pixels at single density, without canvas(). No transparent fill is needed, because the
    // gradient covers the whole area.
    QPixmap pixmap(425, 279);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, 279);
    sky.setColorAt(0, QColor(88, 76, 170));
    sky.setColorAt(1, QColor(215, 215, 255));
    p.fillRect(pixmap.rect(), sky);
    // Three rising bars for sales, on a soft light.
    QRadialGradient glow(320, 90, 140);
    // The light fades to nothing 140 pixels from (320, 90). Beyond that the last, fully
    // transparent colour continues, so filling the whole picture leaves the rest unchanged.
    glow.setColorAt(0, QColor(255, 255, 255, 110));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pixmap.rect(), glow);
    const QColor bars[] = {QColor(254, 210, 167), QColor(255, 180, 110), QColor(240, 130, 70)};
    for (int i = 0; i < 3; ++i) {
        // Heights of 50, 85 and 120 over a shared foot at y 200 give tops at 150, 115 and 80.
        const int h = 50 + i * 35;
        p.setPen(Qt::NoPen);
        p.setBrush(bars[i]);
        p.drawRoundedRect(QRectF(285 + i * 38, 200 - h, 28, h), 4, 4);
    }
    p.setPen(QPen(QColor(255, 255, 255, 200), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(270, 205), QPointF(405, 205));
    p.setPen(Qt::white);
    QFont title = WindowLook::songTi(26);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(28, 60, 260, 50), Qt::AlignLeft | Qt::AlignVCenter, texts::productName());
    p.setFont(WindowLook::songTi(12));
    p.drawText(QRectF(30, 112, 260, 24), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("销售管理系统"));
    p.setPen(QColor(60, 50, 120));
    p.setFont(WindowLook::songTi(9));
    p.drawText(QRectF(30, 240, 380, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("正在启动，请稍候……"));
    p.setPen(QPen(QColor(60, 50, 120), 1));
    p.setBrush(Qt::NoBrush);
    // Half-pixel offsets centre the one-pixel pen on the outermost pixels, so the border is sharp
    // and not cut off.
    p.drawRect(QRectF(0.5, 0.5, 424, 278));
    p.end();
    return pixmap;
}

// Index 0 is the server and 1 the person; any other value gives the key.
QPixmap loginRowIcon(int index)
{
    QPixmap pixmap = canvas(16, 16);
    QPainter p(&pixmap);
    beginGrid(p);
    switch (index) {
    case 0: { // a server with a network link
        p.setPen(QPen(Ink, 0.8));
        p.setBrush(QColor(200, 205, 220));
        p.drawRect(QRectF(4, 1.5, 8, 11));
        p.setBrush(Green);
        p.drawEllipse(QRectF(5.5, 3.5, 1.5, 1.5));
        p.setPen(QPen(Blue, 1.2));
        p.drawLine(QPointF(8, 12.5), QPointF(8, 15));
        p.drawLine(QPointF(3, 15), QPointF(13, 15));
        break;
    }
    case 1:
        person(p, 8, 1.5, 13, Blue);
        break;
    default:
        key(p, QRectF(1.5, 1.5, 13, 13));
        break;
    }
    p.end();
    return finished(pixmap);
}

QIcon okGlyph()
{
    QPixmap pixmap = canvas(16, 16);
    QPainter p(&pixmap);
    beginGrid(p);
    p.setPen(QPen(Green, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick{QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)};
    // An open polyline, since drawPolygon() would join the last point to the first and turn the
    // tick into a triangle.
    p.drawPolyline(tick);
    p.end();
    return QIcon(finished(pixmap));
}

QIcon cancelGlyph()
{
    QPixmap pixmap = canvas(16, 16);
    QPainter p(&pixmap);
    beginGrid(p);
    drawMain(p, 4);
    p.end();
    return QIcon(finished(pixmap));
}

QPixmap programPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Fits the 32-unit tile to the requested size: 16 pixels give a factor of 0.5, 48 give 1.5.
    // size counts real pixels, so finished() is not used.
    p.scale(size / 32.0, size / 32.0);
    drawNavigation(p, 6);
    p.end();
    return pixmap;
}

QIcon programIcon()
{
    QIcon icon;
    // Each size is drawn afresh rather than resized from one bitmap, which keeps the edges clear
    // at 16 pixels.
    for (int size : {16, 32, 48})
        icon.addPixmap(programPixmap(size));
    return icon;
}

} // namespace ShellImages
