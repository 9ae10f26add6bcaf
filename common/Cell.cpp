/*
 * Converts scalar cells between QVariant and CBOR. writeCell streams a cell directly, cellToCbor
 * builds a value object, and cellFromCbor turns a decoded value back. Writing folds related types
 * together, so reading doesn't restore the exact one: an Int 7 comes back as a qlonglong 7, and a
 * Float as a double.
 */
#include "Cell.h"
#include "Error.h"

#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>

void writeCell(QCborStreamWriter &writer, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        writer.appendNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        writer.append(value.toBool());
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        writer.append(qint64(value.toLongLong()));
        return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        // Unsigned values go through quint64, so one above the qint64 maximum keeps its value.
        writer.append(quint64(value.toULongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        writer.append(value.toDouble());
        return;
    case QMetaType::QByteArray:
        writer.appendByteString(value.toByteArray().constData(), value.toByteArray().size());
        return;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // A CBOR tag applies to the item that follows, so nothing may be written between these two
        // calls.
        writer.append(QCborKnownTags::DateTimeString);
        writer.append(value.toDateTime().toString(Qt::ISODateWithMs));
        return;
    default:
        writer.append(value.toString());
    }
}

QCborValue cellToCbor(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QCborValue(nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QCborValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return QCborValue(qint64(value.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(value.toDouble());
    case QMetaType::QByteArray:
        return QCborValue(value.toByteArray());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return QCborValue(value.toDateTime());
    default:
        return QCborValue(value.toString());
    }
}

QVariant cellFromCbor(const QCborValue &value)
{
    switch (value.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined:
        // Null and undefined both become the invalid QVariant, which the writers send as null, so
        // the difference between them is not kept.
        return QVariant();
    case QCborValue::False:
    case QCborValue::True:
        return QVariant(value.toBool());
    case QCborValue::Integer:
        return QVariant(qlonglong(value.toInteger()));
    case QCborValue::Double:
        return QVariant(value.toDouble());
    case QCborValue::String:
        return QVariant(value.toString());
    case QCborValue::ByteArray:
        return QVariant(value.toByteArray());
    case QCborValue::DateTime:
        return QVariant(value.toDateTime());
    default:
        // Arrays, maps and values with other tags end here rather than being turned into text or
        // null.
        throw ProtocolError(QStringLiteral("协议错误：无法识别的单元格取值"));
    }
}
