#pragma once
// Disabled text that can still be read: the windows' own colours and states stay, but a
// disabled control's text is drawn in a grey that stands at least 4.5:1 against the
// colour it is drawn on (WCAG AA). WindowLook's base and background painters, and the
// data-aware controls' colours, set it with their colour.
#include <QColor>
#include <QPalette>

namespace DisabledText {
// The grey for disabled text on `background`: the palette's own disabled grey,
// darkened (lightened on a dark ground) only as far as the contrast needs.
QColor on(const QColor &background);
// The contrast ratio of two colours by WCAG 2 (1 to 21).
double contrast(const QColor &a, const QColor &b);
// Sets the disabled text roles of `palette` readable on what they are drawn on: Text
// on `base`, WindowText and ButtonText on `window`, HighlightedText on the disabled
// Highlight.
void makeReadable(QPalette &palette, const QColor &base, const QColor &window);
// The same for the application's palette, which every window starts from.
void useForApplication();
} // namespace DisabledText
