/*
 * Builds the font for printed pages from an ordered list of families, where earlier names take
 * precedence over later ones.
 */
#include "PrintFont.h"

namespace PrintFont {

QFont song(qreal points, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace PrintFont
