/*
 * Declares the three server log categories, each showing info messages and above by default, and
 * the escaping that client text passes through before being logged.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcNet, "brontide.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLogin, "brontide.login", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRequest, "brontide.request", QtInfoMsg)

QString logSafe(const QString &text, int limit)
{
    QString safe;
    safe.reserve(std::min<qsizetype>(text.size(), limit) + 8);
    int taken = 0;
    for (const QChar c : text) {
        // The limit counts characters taken from the input, not written: an escape adds six but
        // counts as one. With limit 64, a 64-character text stays whole; a 65th becomes the
        // ellipsis.
        if (taken == limit) {
            safe += QStringLiteral("…");
            break;
        }
        ++taken;
        const char16_t u = c.unicode();
        // C0, DEL, C1, and the line and paragraph separators.
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u == 0x2028 || u == 0x2029)
            safe += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    return safe;
}
