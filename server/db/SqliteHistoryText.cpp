#include "SqliteHistoryText.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <charconv>
#include <vector>

namespace sqlitehistory {
namespace {

// The text is written through a raw pointer into room made once per row (Room): this
// runs for every value of every changed row, and appending piece by piece to a
// QByteArray cost more than the rest of the row's history together.
constexpr qsizetype kNumberRoom = 64; // a number's spelling, quoted, with room to spare

qsizetype jsonRoom(qsizetype bytes)
{
    return 2 + 6 * bytes; // each byte at most \u00xx
}

// As json_array() quotes a text: quote and backslash escaped, the control characters
// as \b \t \n \f \r or \u00xx, everything else as it is.
char *writeJson(char *p, QByteArrayView text)
{
    static const char special[32] = {0, 0, 0, 0, 0, 0, 0, 0, 'b', 't', 'n', 0, 'f', 'r', 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0, 0,   0,   0, 0};
    *p++ = '"';
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c != '"' && c != '\\' && c > 0x1f) {
            *p++ = byte;
            continue;
        }
        *p++ = '\\';
        if (c == '"' || c == '\\') {
            *p++ = byte;
        } else if (special[c]) {
            *p++ = special[c];
        } else {
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = char('0' + (c >> 4));
            *p++ = "0123456789abcdef"[c & 0xf];
        }
    }
    *p++ = '"';
    return p;
}

char *writeRaw(char *p, const char *text, std::size_t size)
{
    std::memcpy(p, text, size);
    return p + size;
}

char *writeQuoted(char *p, const char *begin, const char *end)
{
    *p++ = '"';
    p = writeRaw(p, begin, std::size_t(end - begin));
    *p++ = '"';
    return p;
}

int typeOf(sqlite3_value *value)
{
    return value ? sqlite3_value_type(value) : SQLITE_NULL;
}

// A REAL that holds a whole number in the range of a 64-bit integer.
bool wholeReal(double value, sqlite3_int64 *whole)
{
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0) || std::trunc(value) != value)
        return false;
    *whole = sqlite3_int64(value);
    return true;
}

// A REAL that is not whole, as SQLite casts it to text ("%!.15g"), where that is plain
// to see: between 1e-4 and 1e15, whose shortest exact spelling has at most 15
// significant digits. The value then lies so close to that spelling that rounding it to
// 15 digits, SQLite's way or any other, gives the spelling back. Null otherwise.
char *writeShortReal(char *p, double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e15))
        return nullptr;
    // Most values are prices, quantities and amounts of a few decimals: the value is
    // the double nearest to m / 10^k (division rounds correctly, and 10^k and m are
    // exact), so m / 10^k, with the fewest decimals k, is its shortest spelling.
    static constexpr double kPowers[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static constexpr long long kWholePowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    for (int k = 1; k <= 6; ++k) {
        const double scaled = magnitude * kPowers[k];
        if (!(scaled < 1e15))
            break;
        const auto m = static_cast<long long>(std::llround(scaled));
        if (static_cast<double>(m) / kPowers[k] != magnitude)
            continue;
        char digits[40];
        char *end = digits;
        if (value < 0)
            *end++ = '-';
        end = std::to_chars(end, digits + sizeof digits, m / kWholePowers[k]).ptr;
        *end++ = '.';
        long long fraction = m % kWholePowers[k];
        for (int d = k - 1; d >= 0; --d) {
            end[d] = char('0' + fraction % 10);
            fraction /= 10;
        }
        return writeQuoted(p, digits, end + k);
    }
    char digits[48];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return nullptr;
    int significant = 0;
    bool leading = true;
    for (const char *c = digits; c != written.ptr; ++c) {
        if (*c < '0' || *c > '9' || (leading && *c == '0'))
            continue;
        leading = false;
        ++significant;
    }
    if (significant > 15)
        return nullptr;
    return writeQuoted(p, digits, written.ptr);
}

// The room a value's text may take.
qsizetype valueRoom(sqlite3_value *value)
{
    switch (typeOf(value)) {
    case SQLITE_TEXT:
    case SQLITE_BLOB: return jsonRoom(sqlite3_value_bytes(value));
    default: return kNumberRoom;
    }
}

char *writeValue(char *p, sqlite3_value *value)
{
    switch (typeOf(value)) {
    case SQLITE_NULL: return writeRaw(p, "null", 4);
    case SQLITE_INTEGER: {
        char digits[24];
        return writeQuoted(p, digits, std::to_chars(digits, digits + sizeof digits, sqlite3_value_int64(value)).ptr);
    }
    case SQLITE_FLOAT: {
        const double real = sqlite3_value_double(value);
        sqlite3_int64 whole = 0;
        if (wholeReal(real, &whole)) {
            char digits[24];
            return writeQuoted(p, digits, std::to_chars(digits, digits + sizeof digits, whole).ptr);
        }
        if (char *end = writeShortReal(p, real))
            return end;
        // SQLite's own spelling: a REAL's text is at most 24 bytes and needs no escape.
        const QByteArrayView text = valueText(value);
        return writeQuoted(p, text.data(), text.data() + std::min<qsizetype>(text.size(), kNumberRoom - 2));
    }
    default: return writeJson(p, valueText(value));
    }
}

// Makes `room` bytes at the end of `out` and returns where they start; the caller
// writes and then cuts `out` to what it wrote (done()).
char *makeRoom(QByteArray &out, qsizetype room)
{
    const qsizetype start = out.size();
    if (out.capacity() < start + room)
        out.reserve(std::max(start + room, 2 * out.capacity()));
    out.resize(start + room);
    return out.data() + start;
}

void done(QByteArray &out, const char *end)
{
    out.resize(end - out.constData());
}

bool isNumber(int type)
{
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

// Whether `a IS NOT b` holds for two column values (BINARY collation).
bool differ(sqlite3_value *a, sqlite3_value *b)
{
    const int ta = typeOf(a);
    const int tb = typeOf(b);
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
    return valueText(a) != valueText(b);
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

bool appendChanges(QByteArray &out, char kind, int columns, const QByteArrayView *names, sqlite3_value *const *before,
                   sqlite3_value *const *after)
{
    auto kept = [&](int i) {
        return kind == 'D' || (kind == 'I' ? typeOf(after[i]) != SQLITE_NULL : differ(after[i], before[i]));
    };
    qsizetype room = 2;
    unsigned long long keep = 0; // bit i: column i changed (rows have far fewer than 64 columns)
    for (int i = 0; i < columns && i < 64; ++i) {
        if (!kept(i))
            continue;
        keep |= 1ULL << i;
        room += 4 + names[i].size() + valueRoom(before[i]) + valueRoom(after[i]);
    }
    if (!keep)
        return false;
    char *p = makeRoom(out, room);
    *p++ = '[';
    bool first = true;
    for (int i = 0; i < columns && i < 64; ++i) {
        if (!(keep & (1ULL << i)))
            continue;
        if (!first)
            *p++ = ',';
        first = false;
        *p++ = '[';
        p = writeRaw(p, names[i].data(), std::size_t(names[i].size()));
        *p++ = ',';
        p = writeValue(p, before[i]);
        *p++ = ',';
        p = writeValue(p, after[i]);
        *p++ = ']';
    }
    *p++ = ']';
    done(out, p);
    return true;
}

std::optional<QByteArray> changesText(char kind, int count, sqlite3_value **triples)
{
    const int columns = count / 3;
    const auto n = static_cast<std::size_t>(columns);
    std::vector<QByteArray> quoted(n);
    std::vector<QByteArrayView> names(n);
    std::vector<sqlite3_value *> before(n), after(n);
    for (int i = 0; i < columns; ++i) {
        sqlite3_value *name = triples[3 * i];
        quoted[size_t(i)] = jsonString(QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(name)),
                                                      sqlite3_value_bytes(name)));
        names[size_t(i)] = quoted[size_t(i)];
        before[size_t(i)] = triples[3 * i + 1];
        after[size_t(i)] = triples[3 * i + 2];
    }
    QByteArray out;
    out.reserve(48 * columns + 2);
    if (!appendChanges(out, kind, columns, names.data(), before.data(), after.data()))
        return std::nullopt;
    return out;
}

QByteArrayView valueText(sqlite3_value *value)
{
    const int type = sqlite3_value_type(value);
    // A text's bytes as they lie: asking for its text would copy it to end it with NUL.
    const void *bytes = type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_value_blob(value)
                                                                   : static_cast<const void *>(sqlite3_value_text(value));
    return QByteArrayView(static_cast<const char *>(bytes), bytes ? sqlite3_value_bytes(value) : 0);
}

bool valuesDiffer(sqlite3_value *a, sqlite3_value *b)
{
    return differ(a, b);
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

qsizetype jsonStringRoom(qsizetype bytes)
{
    return jsonRoom(bytes);
}

char *writeJsonString(char *p, QByteArrayView text)
{
    return writeJson(p, text);
}

void appendJsonString(QByteArray &out, QByteArrayView text)
{
    done(out, writeJson(makeRoom(out, jsonRoom(text.size())), text));
}

QByteArray jsonString(QByteArrayView text)
{
    QByteArray out;
    appendJsonString(out, text);
    return out;
}

int registerFunctions(sqlite3 *db)
{
    return sqlite3_create_function_v2(db, "brontide_changes", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      &changesFunction, nullptr, nullptr, nullptr);
}

} // namespace sqlitehistory
