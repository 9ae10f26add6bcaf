#pragma once
// One column of a ClientDataSet, read and written through the dataset's current
// record (the edit buffer while editing or inserting).
//
// A Field is owned by its dataset. Fields taken from the data packet live from open
// to close; declared persistent fields live as long as the dataset. Setting a value
// needs the dataset in edit or insert state ("Dataset not in edit or insert mode"
// otherwise); a nested field holds the detail records and is not settable.
#include "FieldDef.h"

#include <QString>
#include <QVariant>

class ClientDataSet;

class Field {
public:
    Field(ClientDataSet *dataSet, const FieldDef &def, const QString &componentName = {});

    ClientDataSet *dataSet() const { return m_dataSet; }
    const FieldDef &def() const { return m_def; }
    QString fieldName() const { return m_def.name; }
    FieldType dataType() const { return m_def.type; }
    int size() const { return m_def.size; }
    bool required() const { return m_def.required; }
    // The declared component name of a persistent field (e.g. "ClientDataSetxsdtbxsdid").
    QString componentName() const { return m_componentName; }
    // Position among the dataset's fields; -1 while the field is not part of an open set.
    int index() const { return m_index; }

    QString displayLabel() const { return m_displayLabel.isEmpty() ? m_def.name : m_displayLabel; }
    // What messages call the field: its display label when one is set, else the
    // caption of its column name (FieldCaptions).
    QString caption() const;
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    bool readOnly() const { return m_readOnly || m_def.type == FieldType::Nested; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // The current record's value; an invalid QVariant is null. A nested field reads
    // as the number of detail records of the current record.
    QVariant value() const;
    void setValue(const QVariant &value);

    // Text form: null is "", a boolean is "True"/"False", a float uses the shortest
    // exact form, a nested field reads "(DATASET)". Setting "" stores null.
    QString asString() const;
    void setAsString(const QString &text);
    double asFloat() const;
    void setAsFloat(double value) { setValue(value); }
    qint64 asInteger() const;
    void setAsInteger(qint64 value) { setValue(value); }
    bool asBoolean() const;
    void setAsBoolean(bool value) { setValue(value); }

    bool isNull() const { return !value().isValid(); }
    void clear() { setValue(QVariant()); }

    // Converts a value to this field's type; throws AppError when it cannot
    // (e.g. "abc" for an integer field).
    QVariant coerce(const QVariant &value) const;

private:
    friend class ClientDataSet;
    ClientDataSet *m_dataSet;
    FieldDef m_def;
    QString m_componentName;
    QString m_displayLabel;
    bool m_readOnly = false;
    int m_index = -1;
};
