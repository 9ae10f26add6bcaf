#pragma once
// How readable a control's text is as drawn: the strongest contrast (WCAG 2) between
// any pixel of a part of the control's rendering and the colour behind the text. A
// text drawn at 4.5:1 has its glyphs' inner pixels at that contrast; pick a part
// that holds text and no frame or grid line.
#include "DisabledText.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>

inline double drawnContrast(QWidget *widget, const QRect &part, const QColor &background)
{
    const QImage image = widget->grab(part).toImage();
    double strongest = 1.0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            strongest = std::max(strongest, DisabledText::contrast(image.pixelColor(x, y), background));
    return strongest;
}
