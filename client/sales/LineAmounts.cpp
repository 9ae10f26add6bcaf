#include "LineAmounts.h"

#include "Error.h"

namespace {

using Wide = unsigned __int128;

// Enough digits for any quantity or price a person types, with room for the product.
constexpr int MaxDigits = 18;
constexpr int MaxScale = 18;

// value = (negative ? -1 : 1) × mantissa ÷ 10^scale
struct Decimal {
    bool negative = false;
    Wide mantissa = 0;
    int scale = 0;
};

Wide powerOfTen(int exponent)
{
    Wide p = 1;
    for (int i = 0; i < exponent; ++i)
        p *= 10;
    return p;
}

QString outOfRange(const QString &what)
{
    return QStringLiteral("%1的数值超出计算范围").arg(what);
}

// Reads the text a field shows: an optional sign, digits with an optional decimal
// point, and the exponent form a floating-point field may show ("1e-05").
Decimal parse(const QString &text, const QString &what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw AppError(QStringLiteral("%1为空，不能计算").arg(what));
    Decimal d;
    qsizetype i = 0;
    if (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')) {
        d.negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool anyDigit = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('.') && !point) {
            point = true;
            continue;
        }
        if (!c.isDigit() || c.unicode() > '9')
            break;
        anyDigit = true;
        if (d.mantissa == 0 && c == QLatin1Char('0')) {
            if (point)
                ++d.scale;
            continue;
        }
        if (++digits > MaxDigits)
            throw AppError(outOfRange(what));
        d.mantissa = d.mantissa * 10 + Wide(c.unicode() - '0');
        if (point)
            ++d.scale;
    }
    int exponent = 0;
    if (anyDigit && i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        bool ok = false;
        exponent = t.mid(i + 1).toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("%1“%2”不是数字").arg(what, text));
        i = t.size();
    }
    if (!anyDigit || i != t.size())
        throw AppError(QStringLiteral("%1“%2”不是数字").arg(what, text));
    if (d.mantissa == 0)
        return Decimal{};
    d.scale -= exponent;
    if (d.scale < 0) {
        if (digits - d.scale > MaxDigits)
            throw AppError(outOfRange(what));
        d.mantissa *= powerOfTen(-d.scale);
        d.scale = 0;
    }
    if (d.scale > MaxScale)
        throw AppError(outOfRange(what));
    return d;
}

// numerator ÷ denominator in hundredths, halves away from zero (on magnitudes).
Wide divideRounded(Wide numerator, Wide denominator)
{
    const Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    return remainder >= denominator - remainder ? quotient + 1 : quotient;
}

QString format(bool negative, Wide hundredths)
{
    QString digits;
    Wide whole = hundredths / 100;
    do {
        digits.prepend(QChar(char16_t('0' + int(whole % 10))));
        whole /= 10;
    } while (whole != 0);
    const int cents = int(hundredths % 100);
    QString text = digits + QLatin1Char('.') + QChar(char16_t('0' + cents / 10)) + QChar(char16_t('0' + cents % 10));
    if (negative && hundredths != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace

namespace LineAmounts {

QString amount(const QString &quantity, const QString &unitPrice)
{
    const Decimal q = parse(quantity, QStringLiteral("数量"));
    const Decimal p = parse(unitPrice, QStringLiteral("单价"));
    // Both below 10^18, so the product stays below 10^36.
    const Wide product = q.mantissa * p.mantissa;
    const int scale = q.scale + p.scale;
    Wide hundredths = scale <= 2 ? product * powerOfTen(2 - scale) : divideRounded(product, powerOfTen(scale - 2));
    return format(q.negative != p.negative, hundredths);
}

QString unitPrice(const QString &amount, const QString &quantity)
{
    const Decimal a = parse(amount, QStringLiteral("金额"));
    const Decimal q = parse(quantity, QStringLiteral("数量"));
    if (q.mantissa == 0)
        throw AppError(QStringLiteral("数量为零，不能由金额计算单价"));
    // a ÷ q in hundredths = a.m × 10^(q.s + 2) ÷ (q.m × 10^a.s); both sides stay
    // below 10^38 since each mantissa is below 10^18 and each scale at most 18.
    Wide numerator = a.mantissa;
    Wide denominator = q.mantissa;
    int up = q.scale + 2 - a.scale;
    if (up >= 0)
        numerator *= powerOfTen(up);
    else
        denominator *= powerOfTen(-up);
    return format(a.negative != q.negative, divideRounded(numerator, denominator));
}

} // namespace LineAmounts
