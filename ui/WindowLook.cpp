/*
 * Supplies a font and system colours, and applies colours, a fixed size and a position to widgets
 * the caller passes in. Both painting functions change a copy of the widget's palette and set it
 * back, deriving the disabled text colour from the new ground. Nothing is kept between calls:
 * palette and screen are read anew each time.
 */
#include "WindowLook.h"

#include "DisabledText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace WindowLook {

QFont songTi(int pointSize)
{
    QFont font;
    // Qt tries the families in order; the later ones are the CJK fonts Linux installs.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    // Whole pixels, as the windows were designed: 10 points are 13 pixels at 96 dpi,
    // not 13.33, or the designed texts no longer fit their places.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    const qreal pixels = std::round(pointSize * dpi / 72.0);
    // Back to points: 13 pixels at 96 dpi become 9.75, which pointSize() rounds to 10.
    font.setPointSizeF(pixels * 72.0 / dpi);
    return font;
}

QColor infoBk()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

void setBaseColor(QWidget *widget, const QColor &color)
{
    // Starting from the current palette keeps roles set earlier, such as the Window colour from
    // setBackground().
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color); // every colour group, so disabled boxes too
    palette.setColor(QPalette::Disabled, QPalette::Text, DisabledText::on(color));
    widget->setPalette(palette);
}

QColor baseColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, DisabledText::on(color));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, DisabledText::on(color));
    widget->setPalette(palette);
    // Without this a child widget would not fill its area with the Window colour.
    widget->setAutoFillBackground(true);
}

Qt::WindowFlags fixedFrameFlags(Qt::WindowType type)
{
    // CustomizeWindowHint drops the default title bar buttons, so maximise is absent because it
    // isn't named.
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void centre(QWidget *window, const QSize &size, QScreen *screen)
{
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), size);
    // A 400x300 size in a 1920x1040 area starting at (0, 0) lands at (760, 370).
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void fixAndCentre(QWidget *window, const QSize &clientSize)
{
    window->setFixedSize(clientSize);
    centre(window, clientSize);
}

} // namespace WindowLook
