/*
 * Tells a classification code's level from its length and converts between codes and tree node
 * texts.
 */
#include "ChflCode.h"

namespace ChflCode {

Level levelOf(const QString &code)
{
    switch (code.trimmed().size()) {
    case 2:
        return Level::Top;
    case 6:
        return Level::Lowest;
    default:
        return Level::None;
    }
}

QString nodeText(const QString &code, const QString &name)
{
    return QLatin1Char('(') + code + QStringLiteral(") ") + name;
}

QString codeOfNodeText(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype close = text.indexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return QString();
    return text.mid(open + 1, close - open - 1);
}

QString topCodeOfNodeText(const QString &text)
{
    return text.mid(1, 2);
}

QString lowestCodeOfNodeText(const QString &text)
{
    // Positions are fixed: "(01-001) abc" gives "01-001" here and "01" from topCodeOfNodeText.
    return text.mid(1, 6);
}

} // namespace ChflCode
