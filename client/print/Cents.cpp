/*
 * Converts field values to whole fen and numbers to printable text, working on decimal digits
 * instead of binary arithmetic. For floating-point values, of first gets a decimal text from
 * trimmedFixed and then hands it to parseCents; integers and texts go to parseCents directly.
 * plain uses the same trimmedFixed, so a printed number and its fen start from the same digits.
 */
#include "Cents.h"

#include "Error.h"

#include <limits>

namespace {

using Wide = __int128;

QString notANumber(const QString &text)
{
    return QStringLiteral("“%1”不是金额").arg(text);
}

// Reads [sign] digits [. digits] [e [sign] digits] and rounds it to hundredths,
// halves away from zero.
qint64 parseCents(const QString &source)
{
    const QString text = source.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    QString digits;
    // Counts the digits before the point; -1 means no point yet. A second point ends the loop, so
    // "1.2.3" fails the check for leftover text below.
    int pointAt = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && pointAt < 0)
            pointAt = int(digits.size());
        else if (c >= u'0' && c <= u'9')
            digits += c;
        else
            break;
    }
    if (digits.isEmpty())
        throw AppError(notANumber(source));
    if (pointAt < 0)
        pointAt = int(digits.size());
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        bool ok = false;
        const int exponent = text.mid(i + 1).toInt(&ok);
        // The bound keeps pointAt small, so the digit loop below stays short whatever exponent the
        // text carries.
        if (!ok || exponent > 40 || exponent < -40)
            throw AppError(notANumber(source));
        // An exponent only shifts the point: "1.5e3" has digits 15 and pointAt 1, which becomes 4,
        // giving 150000 fen.
        pointAt += exponent;
        i = text.size();
    }
    if (i != text.size())
        throw AppError(notANumber(source));
    // digits × 10^(pointAt - size) yuan; fen are the digits up to pointAt + 2.
    Wide cents = 0;
    const int keep = pointAt + 2;
    const Wide limit = Wide(std::numeric_limits<qint64>::max());
    for (int d = 0; d < keep; ++d) {
        // Places beyond the written digits count as zero: "12" keeps four digits and yields 1200.
        const int digit = d < digits.size() ? digits[d].unicode() - '0' : 0;
        cents = cents * 10 + digit;
        // Checked after each digit, so cents never exceeds the limit before the next
        // multiplication and Wide cannot overflow.
        if (cents > limit)
            throw AppError(QStringLiteral("金额“%1”过大").arg(source));
    }
    // The first dropped digit decides: "1.005" keeps 100, sees 5 and gives 101. A negative keep
    // means less than a tenth of a fen, which stays 0.
    if (keep >= 0 && keep < digits.size() && digits[keep] >= u'5')
        ++cents;
    // Rounding up can step just past the limit, hence the second check.
    if (cents > limit)
        throw AppError(QStringLiteral("金额“%1”过大").arg(source));
    return qint64(negative ? -cents : cents);
}

QString trimmedFixed(double value)
{
    // 15 significant digits hide binary noise; written out without an exponent.
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'e') && !text.contains(u'E'))
        return text;
    const int exponent = text.mid(text.indexOf(u'e') + 1).toInt();
    // Keeps 15 significant digits in fixed notation: exponent -5 needs 19 decimals, while
    // exponents of 14 and above need none.
    text = QString::number(value, 'f', std::max(0, 15 - exponent - 1));
    // Zeros are stripped only behind a point; in a whole number they are part of the value.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

} // namespace

namespace Cents {

std::optional<qint64> of(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return parseCents(trimmedFixed(value.toDouble()));
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return parseCents(value.toString());
    default: {
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            return std::nullopt;
        return parseCents(text);
    }
    }
}

QString text(qint64 cents)
{
    const bool negative = cents < 0;
    // Negating as unsigned is defined even for the smallest qint64, whose magnitude does not fit
    // the signed type. The sign is written separately, so -5 becomes -0.05.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return QStringLiteral("%1%2.%3")
        .arg(negative ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString plain(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return trimmedFixed(value.toDouble());
    return value.toString();
}

} // namespace Cents
