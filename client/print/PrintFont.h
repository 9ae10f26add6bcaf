#pragma once
// The font of printed pages: Song where it is installed, else a CJK font Linux has,
// at a size in points (printers and PDF files measure in points, not screen pixels).
#include <QFont>
#include <QStringList>

namespace PrintFont {
QFont song(qreal points, bool bold = false);
}
