/*
 * Translates between PostgreSQL's text format and QVariant in both directions. pgFieldType settles
 * a column's field type from its type number, and pgCellValue takes both: the field type picks the
 * conversion, the type number tells a bare time from the other DateTime types. pgParamText goes
 * the other way, for bound values. Nothing is kept between calls.
 */
#include "PgTypes.h"
#include "Database.h"

#include <QDateTime>
#include <QLocale>

namespace {

enum : PgOid {
    kBool = 16, kBytea = 17, kChar = 18, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
    kOid = 26, kFloat4 = 700, kFloat8 = 701, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
    kTime = 1083, kTimestamp = 1114, kTimestamptz = 1184, kNumeric = 1700,
};

} // namespace

FieldType pgFieldType(PgOid type)
{
    switch (type) {
    case kBool: return FieldType::Boolean;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return FieldType::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return FieldType::Float;
    case kDate:
    case kTime:
    case kTimestamp:
    case kTimestamptz: return FieldType::DateTime;
    case kBytea: return FieldType::Blob;
    default: return FieldType::String;
    }
}

int pgFieldSize(PgOid type, int modifier)
{
    // The modifier counts a four-byte header besides the characters: varchar(20) arrives as 24 and
    // gives 20. Without a declared length it is -1, and the answer is 0.
    if ((type == kVarchar || type == kBpchar) && modifier >= 4)
        return modifier - 4;
    return 0;
}

QVariant pgCellValue(const char *text, int length, PgOid type, FieldType fieldType)
{
    const QByteArrayView bytes(text, length);
    // The branches from Boolean to DateTime return only when the text parses; otherwise they break
    // out to the last line, which hands it back as a string. A timestamp of "infinity" goes that
    // way.
    switch (fieldType) {
    case FieldType::Boolean:
        if (bytes == "t")
            return true;
        if (bytes == "f")
            return false;
        break;
    case FieldType::Integer: {
        bool ok = false;
        const qlonglong v = bytes.toLongLong(&ok);
        if (ok)
            return v;
        break;
    }
    case FieldType::Float: {
        bool ok = false;
        const double v = bytes.toDouble(&ok);
        if (ok)
            return v;
        break;
    }
    case FieldType::DateTime: {
        QString s = QString::fromUtf8(bytes);
        // A time alone has no day, so it is set on 1899-12-30: "08:30:00" becomes 08:30 of that
        // day.
        if (type == kTime) {
            const QTime t = QTime::fromString(s, Qt::ISODateWithMs);
            if (t.isValid())
                return QDateTime(QDate(1899, 12, 30), t);
            break;
        }
        // "2024-05-01 08:30:00+08" ends up as "2024-05-01T08:30:00+08:00". An offset with minutes,
        // such as "+05:30", has a colon third from the end and stays as it is.
        if (s.size() > 10 && s.at(10) == u' ')
            s[10] = u'T';
        // "+08" offsets lack minutes, which ISO parsing wants.
        if (s.size() > 3 && (s.at(s.size() - 3) == u'+' || s.at(s.size() - 3) == u'-'))
            s += QLatin1StringView(":00");
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
        break;
    }
    case FieldType::Blob:
        if (bytes.startsWith("\\x"))
            return QByteArray::fromHex(bytes.sliced(2).toByteArray());
        return bytes.toByteArray();
    case FieldType::String:
    case FieldType::Nested:
        break;
    }
    return QString::fromUtf8(bytes);
}

std::optional<QByteArray> pgParamText(const QVariant &value, const QString &name)
{
    // In Qt 6 a variant holding a null QString is not itself null, so it is sent as an empty
    // string, not as NULL.
    if (value.isNull())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toString().toLatin1();
    case QMetaType::Double:
    case QMetaType::Float:
        // 0.1 goes out as "0.1", which reads back as the same double.
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return value.toString().toUtf8();
    case QMetaType::QByteArray:
        return QByteArrayLiteral("\\x") + value.toByteArray().toHex();
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs).toUtf8();
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODateWithMs).toUtf8();
    default:
        if (value.canConvert<QString>())
            return value.toString().toUtf8();
        throw DatabaseError(QStringLiteral("参数 %1 的值类型 %2 无法写入数据库")
                                .arg(name, QString::fromLatin1(value.typeName())));
    }
}
