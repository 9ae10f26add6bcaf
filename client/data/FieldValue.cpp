/*
 * Turns values of mixed origin into the QVariant type that a field type uses, and back into text.
 * convert() settles nulls first and then hands most types to a helper, so the helpers can count on
 * a non-null value. A helper either returns the converted value or throws AppError quoting the
 * refused one. toText() refuses nothing; it expects a value that already fits the type.
 */
#include "FieldValue.h"
#include "Error.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace fieldvalue {

QString typeLabel(FieldType type)
{
    switch (type) {
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    case FieldType::Nested: return QStringLiteral("DataSet");
    }
    return QString();
}

static bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

static QVariant toInteger(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return qint64(value.toBool() ? 1 : 0);
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        // A whole double such as 12.0 becomes 12 here; other doubles go on to QVariant's own
        // conversion below.
        if (d == double(qint64(d)))
            return qint64(d);
    }
    bool ok = false;
    // Spaces around the digits are dropped, so " 42 " gives 42, but the text "12.0" is refused
    // although the double 12.0 is accepted.
    const qint64 v = isText(value) ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("“%1”不是有效的整数").arg(value.toString()));
    return v;
}

static QVariant toFloat(const QVariant &value)
{
    bool ok = false;
    double v = 0;
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        // The C locale is tried first so that "1.5" means the same on every system; the system's
        // own notation counts only where C refuses the text.
        v = QLocale::c().toDouble(text, &ok);
        if (!ok)
            v = QLocale::system().toDouble(text, &ok);
        ok = ok && std::isfinite(v); // "inf", "nan" and numbers beyond a double's range
    } else if (value.typeId() == QMetaType::Bool) {
        v = value.toBool() ? 1 : 0;
        ok = true;
    } else {
        v = value.toDouble(&ok);
    }
    if (!ok)
        throw AppError(QStringLiteral("“%1”不是有效的数字").arg(value.toString()));
    return v;
}

static QVariant toBoolean(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")
            || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0")
            || text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
            return false;
        throw AppError(QStringLiteral("“%1”不是有效的真假值").arg(text));
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("“%1”不是有效的真假值").arg(value.toString()));
    // A whole number other than zero is true, so the number 2 passes while the text "2" is refused
    // above.
    return n != 0;
}

static QVariant toDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value;
    // A bare date becomes the first moment of that day in local time.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    // Other types are read through their text form, which must be ISO 8601.
    QDateTime dt = QDateTime::fromString(value.toString().trimmed(), Qt::ISODateWithMs);
    if (!dt.isValid())
        throw AppError(QStringLiteral("“%1”不是有效的日期时间").arg(value.toString()));
    return dt;
}

QVariant convert(const QVariant &value, FieldType type)
{
    // Comes before the switch, so null is accepted for every type, Nested included.
    if (!value.isValid() || value.isNull())
        return QVariant();
    // Only a truly empty text is null here: a single space is kept by a string field and refused
    // by an integer field, where trimming leaves no digits. A blob field takes empty text as an
    // empty byte array.
    if (isText(value) && value.toString().isEmpty() && type != FieldType::Blob)
        return QVariant();
    switch (type) {
    case FieldType::String:
        // Goes through toText() so that a double or boolean has the same text in a string field as
        // in its own: true gives "True", where QVariant would give "true".
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Bool)
            return toText(value, value.typeId() == QMetaType::Bool ? FieldType::Boolean : FieldType::Float);
        return value.toString();
    case FieldType::Integer: return toInteger(value);
    case FieldType::Float: return toFloat(value);
    case FieldType::Boolean: return toBoolean(value);
    case FieldType::DateTime: return toDateTime(value);
    case FieldType::Blob: return value.toByteArray();
    case FieldType::Nested: break;
    }
    throw AppError(QStringLiteral("A nested dataset field cannot be assigned a value"));
}

QString toText(const QVariant &value, FieldType type)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (type) {
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
        // Fixed notation at every size ("99999989999900000", "0.00001"), in the
        // shortest form that reads back as the same double.
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case FieldType::DateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case FieldType::Nested:
        return QStringLiteral("(DATASET)");
    default:
        return value.toString();
    }
}

} // namespace fieldvalue
