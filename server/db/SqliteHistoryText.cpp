#include "SqliteHistoryText.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace sqlitehistory {
namespace {

// As json_array() quotes a text: quote and backslash escaped, the control characters
// as \b \t \n \f \r or \u00xx, everything else as it is.
void appendJsonString(std::string &out, const unsigned char *text, int size)
{
    static const char special[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0};
    out += '"';
    if (!text || size <= 0) {
        out += '"';
        return;
    }
    int plain = 0; // start of the run of characters that need no escape
    for (int i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (c != '"' && c != '\\' && c > 0x1f)
            continue;
        out.append(reinterpret_cast<const char *>(text) + plain, size_t(i - plain));
        plain = i + 1;
        out += '\\';
        if (c == '"' || c == '\\') {
            out += char(c);
        } else if (special[c]) {
            out += special[c];
        } else {
            out += "u00";
            out += char('0' + (c >> 4));
            out += "0123456789abcdef"[c & 0xf];
        }
    }
    out.append(reinterpret_cast<const char *>(text) + plain, size_t(size - plain));
    out += '"';
}

// A REAL that holds a whole number in the range of a 64-bit integer.
bool wholeReal(double value, sqlite3_int64 *whole)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0) || std::trunc(value) != value)
        return false;
    *whole = sqlite3_int64(value);
    return true;
}

void appendValue(std::string &out, sqlite3_value *value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_FLOAT: {
        sqlite3_int64 whole = 0;
        if (wholeReal(sqlite3_value_double(value), &whole)) {
            char digits[24];
            const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(whole));
            appendJsonString(out, reinterpret_cast<const unsigned char *>(digits), n);
            return;
        }
        break;
    }
    default:
        break;
    }
    const unsigned char *text = sqlite3_value_text(value);
    appendJsonString(out, text, sqlite3_value_bytes(value));
}

bool isNumber(int type)
{
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Whether `a IS NOT b` holds for two column values (BINARY collation).
bool differ(sqlite3_value *a, sqlite3_value *b)
{
    const int ta = sqlite3_value_type(a);
    const int tb = sqlite3_value_type(b);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL)
        return ta != tb;
    if (isNumber(ta) && isNumber(tb)) {
        if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER)
            return sqlite3_value_int64(a) != sqlite3_value_int64(b);
        if (ta == SQLITE_FLOAT && tb == SQLITE_FLOAT)
            return sqlite3_value_double(a) != sqlite3_value_double(b);
        sqlite3_value *integer = ta == SQLITE_INTEGER ? a : b;
        sqlite3_value *real = ta == SQLITE_INTEGER ? b : a;
        sqlite3_int64 whole = 0;
        return !wholeReal(sqlite3_value_double(real), &whole) || whole != sqlite3_value_int64(integer);
    }
    if (ta != tb)
        return true;
    const void *pa = ta == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(a)) : sqlite3_value_blob(a);
    const void *pb = ta == SQLITE_TEXT ? static_cast<const void *>(sqlite3_value_text(b)) : sqlite3_value_blob(b);
    const int na = sqlite3_value_bytes(a);
    const int nb = sqlite3_value_bytes(b);
    return na != nb || (na > 0 && std::memcmp(pa, pb, size_t(na)) != 0);
}

void changesFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    const unsigned char *kindText = sqlite3_value_text(argv[0]);
    const char kind = kindText ? char(kindText[0]) : 0;
    if ((kind != 'I' && kind != 'U' && kind != 'D') || argc % 3 != 1) {
        sqlite3_result_error(context, "brontide_changes: kind I, U or D and (column, before, after) triples", -1);
        return;
    }
    const std::optional<QByteArray> changes = changesText(kind, argc - 1, argv + 1);
    if (!changes)
        sqlite3_result_null(context);
    else
        sqlite3_result_text64(context, changes->constData(), sqlite3_uint64(changes->size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8);
}

} // namespace

std::optional<QByteArray> changesText(char kind, int count, sqlite3_value **triples)
{
    std::string out;
    out.reserve(48 * size_t(count / 3) + 2);
    out += '[';
    bool any = false;
    for (int i = 0; i + 2 < count; i += 3) {
        sqlite3_value *before = triples[i + 1];
        sqlite3_value *after = triples[i + 2];
        const bool keep = kind == 'D' || (kind == 'I' ? sqlite3_value_type(after) != SQLITE_NULL : differ(after, before));
        if (!keep)
            continue;
        if (any)
            out += ',';
        any = true;
        out += '[';
        appendJsonString(out, sqlite3_value_text(triples[i]), sqlite3_value_bytes(triples[i]));
        out += ',';
        appendValue(out, before);
        out += ',';
        appendValue(out, after);
        out += ']';
    }
    if (!any)
        return std::nullopt;
    out += ']';
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray nowText()
{
    // Formatted once per second per thread: local time conversion is the dear part.
    thread_local std::time_t second = -1;
    thread_local QByteArray text;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm local{};
        localtime_r(&now, &local);
        char formatted[20] = {};
        std::strftime(formatted, sizeof formatted, "%Y-%m-%d %H:%M:%S", &local);
        text = QByteArray(formatted);
        second = now;
    }
    return text;
}

QByteArray jsonString(QByteArrayView text)
{
    std::string out;
    appendJsonString(out, reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    return QByteArray(out.data(), qsizetype(out.size()));
}

int registerFunctions(sqlite3 *db)
{
    return sqlite3_create_function_v2(db, "brontide_changes", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &changesFunction, nullptr, nullptr, nullptr);
}

} // namespace sqlitehistory
