/*
 * Reads and writes one column through the dataset's current record, keeping no value of its own.
 * The typed getters start from value(), the setters end in setValue(), and fieldvalue does the
 * conversions. An m_index below 0 marks a field outside an open set: value() is then null and
 * setValue() throws.
 */
#include "Field.h"
#include "ClientDataSet.h"
#include "Error.h"
#include "FieldCaptions.h"
#include "FieldValue.h"

Field::Field(ClientDataSet *dataSet, const FieldDef &def, const QString &componentName)
    : m_dataSet(dataSet), m_def(def), m_componentName(componentName)
{
}

QString Field::caption() const
{
    return m_displayLabel.isEmpty() ? FieldCaptions::of(m_def.name) : m_displayLabel;
}

QVariant Field::value() const
{
    return m_index < 0 ? QVariant() : m_dataSet->currentValue(m_index);
}

void Field::setValue(const QVariant &value)
{
    // Tested before readOnly(), so a read-only field in browse state reports the state, not the
    // field.
    if (m_index < 0 || (m_dataSet->state() != DataSetState::Edit && m_dataSet->state() != DataSetState::Insert))
        throw AppError(QStringLiteral("Dataset not in edit or insert mode"));
    if (readOnly())
        throw AppError(QStringLiteral("Field '%1' cannot be modified").arg(m_def.name));
    m_dataSet->setCurrentValue(m_index, value);
}

QString Field::asString() const
{
    if (m_def.type == FieldType::Nested)
        return QStringLiteral("(DATASET)");
    return fieldvalue::toText(value(), m_def.type);
}

void Field::setAsString(const QString &text)
{
    setValue(text);
}

double Field::asFloat() const
{
    const QVariant v = value();
    // Null reads as 0, so isNull() is needed to tell it from a stored zero.
    return v.isValid() ? fieldvalue::convert(v, FieldType::Float).toDouble() : 0.0;
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    if (!v.isValid())
        return 0;
    // A fraction is rounded to the nearest whole number: 2.6 reads as 3.
    if (m_def.type == FieldType::Float)
        return qRound64(v.toDouble());
    return fieldvalue::convert(v, FieldType::Integer).toLongLong();
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return v.isValid() && fieldvalue::convert(v, FieldType::Boolean).toBool();
}

QVariant Field::coerce(const QVariant &value) const
{
    return fieldvalue::convert(value, m_def.type);
}
