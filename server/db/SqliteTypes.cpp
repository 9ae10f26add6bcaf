/*
 * Translates between SQLite's per-value storage classes and QVariant in both directions. For
 * reading, a column's type is settled first, from its declaration or from a storage class;
 * cellValue then converts each cell of the current row to it and falls back to the stored form
 * when the content does not fit. For writing, bindValue chooses the sqlite3_bind call from the
 * QVariant's type id. Nothing is kept between calls, so the statement handed in carries all the
 * state.
 */
#include "SqliteTypes.h"
#include "Database.h"

#include <QDateTime>
#include <sqlite3.h>

namespace {

// Reads the number behind the first parenthesis: "VARCHAR(20)" gives 20, "CHAR(8,2)" gives 8. No
// parenthesis, a word as in "(MAX)", zero or a negative number gives 0, which stands for no
// declared size.
int declaredSize(const QByteArray &declaration)
{
    const qsizetype open = declaration.indexOf('(');
    if (open < 0)
        return 0;
    qsizetype end = open + 1;
    // The end of the text stops the scan too, so an unclosed "CHAR(20" still gives 20.
    while (end < declaration.size() && declaration.at(end) != ')' && declaration.at(end) != ',')
        ++end;
    bool ok = false;
    const int size = declaration.mid(open + 1, end - open - 1).trimmed().toInt(&ok);
    return ok && size > 0 ? size : 0;
}

bool containsAny(const QByteArray &text, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

QString columnText(sqlite3_stmt *stmt, int column)
{
    // The text call has to come first: it may convert the value to UTF-8, and the byte count asked
    // for afterwards is then that of the converted text. Passing the length keeps embedded NUL
    // characters.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

QByteArray columnBytes(sqlite3_stmt *stmt, int column)
{
    // SQLite returns a null pointer for a zero-length blob. Together with the length 0 that makes
    // an empty QByteArray, so the cell still differs from the invalid QVariant of a NULL.
    const void *data = sqlite3_column_blob(stmt, column);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, column));
}

// The value in the type SQLite holds it in.
QVariant storedValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT: return columnText(stmt, column);
    case SQLITE_BLOB: return columnBytes(stmt, column);
    default: return {};
    }
}

// Text is parsed as well, with a dot as decimal point whatever the system locale: " 12.50" gives
// 12.5, while "n/a" comes back as the string it is.
QVariant floatValue(sqlite3_stmt *stmt, int column, int storage)
{
    if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return sqlite3_column_double(stmt, column);
    if (storage == SQLITE_TEXT) {
        bool ok = false;
        const double d = columnText(stmt, column).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return storedValue(stmt, column);
}

// Any number other than zero is true, so 2 and -1 are too. Of texts only the words true and false
// are converted, in any case; the text "1" stays a string.
QVariant booleanValue(sqlite3_stmt *stmt, int column, int storage)
{
    if (storage == SQLITE_INTEGER)
        return sqlite3_column_int64(stmt, column) != 0;
    if (storage == SQLITE_FLOAT)
        return sqlite3_column_double(stmt, column) != 0.0;
    if (storage == SQLITE_TEXT) {
        const QString text = columnText(stmt, column).trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
    }
    return storedValue(stmt, column);
}

QVariant dateTimeValue(sqlite3_stmt *stmt, int column, int storage)
{
    if (storage == SQLITE_TEXT) {
        QString text = columnText(stmt, column).trimmed();
        // Index 10 is the place right after "yyyy-MM-dd". "2024-01-05 08:30:00" becomes
        // "2024-01-05T08:30:00", the ISO form; a bare date is too short to be touched.
        if (text.size() > 10 && text.at(10) == u' ')
            text[10] = u'T';
        const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
    }
    // Reached by unparsable text and by numbers, which are handed over as numbers and not read as
    // a point in time.
    return storedValue(stmt, column);
}

QVariant stringValue(sqlite3_stmt *stmt, int column, int storage)
{
    // Bytes are not decoded, since those that are not valid UTF-8 would be replaced and lost.
    if (storage == SQLITE_BLOB)
        return columnBytes(stmt, column);
    return columnText(stmt, column); // numbers as SQLite writes them
}

// SQLite binds NULL when the text pointer is null, so an empty text must arrive as a valid pointer
// with length 0 to be stored as ''.
const char *utf8OrEmpty(const QByteArray &bytes)
{
    return bytes.isEmpty() ? "" : bytes.constData();
}

int bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone when this function returns,
    // before the statement runs.
    return sqlite3_bind_text64(stmt, index, utf8OrEmpty(utf8), sqlite3_uint64(utf8.size()),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

} // namespace

// The tests run in order and the first match wins, on parts of words: "VARCHAR(20)" is String with
// size 20, "BIGINT" Integer, "DECIMAL(10,2)" Float with size 0, "TIMESTAMP" DateTime. Moving a
// test changes the type of declarations that contain several of the parts.
DeclaredType typeFromDeclaration(const char *declaration)
{
    // A null declaration gives the defaults, String with size 0, and so does an empty one through
    // the last line.
    if (!declaration)
        return {};
    const QByteArray decl = QByteArray(declaration).toUpper();
    if (containsAny(decl, {"CHAR", "TEXT", "CLOB"}))
        return {FieldType::String, declaredSize(decl)};
    if (decl.contains("BOOL") || decl.startsWith("BIT"))
        return {FieldType::Boolean, 0};
    if (decl.contains("INT"))
        return {FieldType::Integer, 0};
    if (containsAny(decl, {"REAL", "FLOA", "DOUB", "NUM", "DEC", "MONEY", "CURRENCY"}))
        return {FieldType::Float, 0};
    if (containsAny(decl, {"DATE", "TIME"}))
        return {FieldType::DateTime, 0};
    if (decl.contains("BLOB"))
        return {FieldType::Blob, 0};
    return {FieldType::String, declaredSize(decl)};
}

FieldType typeFromStorageClass(int storageClass)
{
    switch (storageClass) {
    case SQLITE_INTEGER: return FieldType::Integer;
    case SQLITE_FLOAT: return FieldType::Float;
    case SQLITE_BLOB: return FieldType::Blob;
    // Covers SQLITE_TEXT and SQLITE_NULL alike.
    default: return FieldType::String;
    }
}

QVariant cellValue(sqlite3_stmt *stmt, int column, FieldType type)
{
    // Taken before any value is fetched: once SQLite has converted a value, its column type is no
    // longer defined.
    const int storage = sqlite3_column_type(stmt, column);
    if (storage == SQLITE_NULL)
        return {};
    switch (type) {
    case FieldType::Float:
        return floatValue(stmt, column, storage);
    case FieldType::Boolean:
        return booleanValue(stmt, column, storage);
    case FieldType::DateTime:
        return dateTimeValue(stmt, column, storage);
    // No conversion for these two: 2.5 in an integer column comes back as a double, text in a blob
    // column as a QString.
    case FieldType::Integer:
    case FieldType::Blob:
        return storedValue(stmt, column);
    case FieldType::String:
    case FieldType::Nested:
        break;
    }
    return stringValue(stmt, column, storage);
}

int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, const QString &name)
{
    // Must precede the switch, where an invalid QVariant would end in the default branch and
    // throw.
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // SQLite integers are signed 64-bit. 9223372036854775807 is still bound exactly; from
        // 9223372036854775808 on the value goes in as a double and may lose its last digits.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return sqlite3_bind_double(stmt, index, double(u));
        return sqlite3_bind_int64(stmt, index, qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QString:
        return bindText(stmt, index, value.toString());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A null data pointer would bind NULL, so an empty array is bound as a blob of length zero
        // instead.
        if (bytes.isEmpty())
            return sqlite3_bind_zeroblob(stmt, index, 0);
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    // Written with a T and milliseconds, a form that dateTimeValue parses back.
    case QMetaType::QDateTime:
        return bindText(stmt, index, value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return bindText(stmt, index, value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return bindText(stmt, index, value.toTime().toString(Qt::ISODateWithMs));
    default:
        // Other types are stored as their text if QVariant can make one. The parameter's name
        // serves only the error message below.
        if (value.canConvert<QString>())
            return bindText(stmt, index, value.toString());
        throw DatabaseError(QStringLiteral("参数 %1 的值类型 %2 无法写入数据库")
                                .arg(name, QString::fromLatin1(value.typeName())));
    }
}
