#pragma once
// Mapping between SQLite's loose typing and our field types.
//
// A column's type comes from its declaration (sqlite3_column_decltype), which SQLite
// also reports through views: CHAR/TEXT/CLOB -> String with the size from "(n)",
// BOOL/BIT -> Boolean, INT -> Integer, REAL/FLOA/DOUB/NUM/DEC/MONEY/CURRENCY -> Float,
// DATE/TIME -> DateTime, BLOB -> Blob, anything else -> String. A column without a
// declaration (an expression such as sum(money1)) takes the type of the value it holds
// in the first row (INTEGER, FLOAT, TEXT, BLOB), and String when that value is NULL or
// there is no row.
#include "FieldDef.h"

#include <QVariant>

struct sqlite3_stmt;

struct DeclaredType {
    FieldType type = FieldType::String;
    int size = 0; // declared characters of a text column, else 0
};

DeclaredType typeFromDeclaration(const char *declaration);
FieldType typeFromStorageClass(int storageClass);

// The current row's cell as the column's type asks: Boolean gives bool, Float gives
// double (also for values SQLite keeps as integers), Integer gives qint64, String gives
// QString, DateTime gives QDateTime, Blob gives QByteArray; NULL gives an invalid
// QVariant. A stored value that cannot be converted without loss (text in a number
// column, a fraction in an integer column) comes back as stored rather than altered.
QVariant cellValue(sqlite3_stmt *stmt, int column, FieldType type);

// Binds value to parameter index (1-based). An invalid or null QVariant binds NULL;
// bool binds 0/1; date and time values bind ISO 8601 text. Returns SQLite's result
// code; throws DatabaseError for a value type that has no SQL form.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, const QString &name);
