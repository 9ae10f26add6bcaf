/*
 * Finds a disabled text colour that contrasts enough with its background and writes it into a
 * palette. on() starts from the application's disabled grey and moves it in 5% steps until
 * contrast() reaches Readable, so a grey that already passes comes back unchanged. makeReadable()
 * does this for each disabled text role.
 */
#include "DisabledText.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace DisabledText {

namespace {

constexpr double Readable = 4.5;

double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor on(const QColor &background)
{
    QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // Near 0.18 black and white contrast about equally: 0.23 / 0.05 = 4.6 against black, 1.05 /
    // 0.23 = 4.57 against white. Moving towards the farther end can therefore reach 4.5 on either
    // side.
    const bool darkGround = luminance(background) < 0.18;
    const double step = darkGround ? 1.05 : 0.95;
    const auto scaled = [step](float channel) {
        // The 0.01 floor lets a black channel grow, as 0 times 1.05 stays 0; the cap keeps
        // channels within fromRgbF()'s range.
        return float(std::min(1.0, std::max(double(channel), 0.01) * step));
    };
    for (int i = 0; i < 100 && contrast(grey, background) < Readable; ++i)
        grey = QColor::fromRgbF(scaled(grey.redF()), scaled(grey.greenF()), scaled(grey.blueF()));
    if (contrast(grey, background) < Readable)
        grey = darkGround ? QColor(Qt::white) : QColor(Qt::black);
    return grey;
}

void makeReadable(QPalette &palette, const QColor &base, const QColor &window)
{
    palette.setColor(QPalette::Disabled, QPalette::Text, on(base));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, on(window));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, on(window));
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText,
                     on(palette.color(QPalette::Disabled, QPalette::Highlight)));
}

void useForApplication()
{
    // Works on a copy, so on() starts from the same unchanged application grey for every role.
    QPalette palette = QApplication::palette();
    makeReadable(palette, palette.color(QPalette::Base), palette.color(QPalette::Window));
    QApplication::setPalette(palette);
}

} // namespace DisabledText
