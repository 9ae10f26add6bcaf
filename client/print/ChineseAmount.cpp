/*
 * Spells an amount by splitting it into yuan, jiao and fen and joining the parts with their units.
 * The yuan go through wholeYuan, which cuts the number at 亿 and 万 and leaves each group of up to
 * four digits to belowTenThousand. Zeros inside a group are handled there, zeros between groups in
 * wholeYuan, and the one after 元 in of.
 */
#include "ChineseAmount.h"

namespace {

const QString Digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");

QChar digit(quint64 d)
{
    return Digits.at(qsizetype(d));
}

// 1 to 9999, without leading zeros; a zero run inside is one 零.
QString belowTenThousand(quint64 n)
{
    static const QString places[] = {QStringLiteral("仟"), QStringLiteral("佰"), QStringLiteral("拾"), QString()};
    QString out;
    bool pendingZero = false;
    quint64 divisor = 1000;
    for (const QString &place : places) {
        const quint64 d = (n / divisor) % 10;
        divisor /= 10;
        if (d == 0) {
            // A zero is only remembered here and written when a later digit follows, so 1010 gives
            // 壹仟零壹拾 without a closing 零. Leading zeros are ignored because out is still empty.
            pendingZero = !out.isEmpty();
            continue;
        }
        if (pendingZero)
            out += digit(0);
        pendingZero = false;
        out += digit(d);
        out += place;
    }
    return out;
}

// Any whole number above zero: groups of four digits under 万, groups of eight
// under 亿; a lower part that does not fill its places starts with 零.
QString wholeYuan(quint64 n)
{
    constexpr quint64 Yi = 100000000;
    constexpr quint64 Wan = 10000;
    if (n >= Yi) {
        // Recursion lets the part above 亿 hold 万 or even another 亿, which the largest qint64
        // amounts reach.
        QString out = wholeYuan(n / Yi) + QStringLiteral("亿");
        const quint64 rest = n % Yi;
        if (rest > 0)
            out += (rest < Yi / 10 ? QString(digit(0)) : QString()) + wholeYuan(rest);
        return out;
    }
    if (n >= Wan) {
        QString out = belowTenThousand(n / Wan) + QStringLiteral("万");
        const quint64 rest = n % Wan;
        if (rest > 0)
            out += (rest < Wan / 10 ? QString(digit(0)) : QString()) + belowTenThousand(rest);
        return out;
    }
    return belowTenThousand(n);
}

} // namespace

namespace ChineseAmount {

QString of(qint64 cents)
{
    QString out = QStringLiteral("人民币");
    if (cents < 0)
        out += QStringLiteral("负");
    const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    const quint64 yuan = magnitude / 100;
    const quint64 jiao = magnitude / 10 % 10;
    const quint64 fen = magnitude % 10;
    if (magnitude == 0)
        return out + QStringLiteral("零元整");
    if (yuan > 0)
        out += wholeYuan(yuan) + QStringLiteral("元");
    if (jiao == 0 && fen == 0)
        return out + QStringLiteral("整");
    // Jiao or fen is nonzero from here on. 10.50 gets its 零 from the yuan ending in zero, 1.05
    // from the missing jiao; 0.05 has no yuan and gets none.
    if (yuan > 0 && (yuan % 10 == 0 || jiao == 0))
        out += digit(0);
    if (jiao > 0)
        out += digit(jiao) + QStringLiteral("角");
    out += fen > 0 ? digit(fen) + QStringLiteral("分") : QStringLiteral("整");
    return out;
}

} // namespace ChineseAmount
