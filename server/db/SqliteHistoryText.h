#pragma once
// What a SQLite history entry says of each changed row, built in C++ (the
// connection's pre-update hook, SqliteConnection) because the same work in SQL expressions cost several times the
// row's own insert; brontide_changes() gives the same text to SQL, where it can be
// compared with json_array().
// - brontide_changes(kind, column, before, after, ...): the entry's changes as a JSON
//   array of [column, before, after] texts, written byte for byte as json_array()
//   would write them. kind 'I' keeps the set columns of a new row, 'D' every column
//   of a deleted row, 'U' the columns whose value differs (NULL-aware, compared as
//   SQLite's IS NOT compares). A value reads as the history shows it on both
//   backends: a whole number kept as REAL without its ".0", anything else as SQLite
//   casts it to text. NULL when no column changed: such a change leaves no entry.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

struct sqlite3;
struct sqlite3_value;

namespace sqlitehistory {

// Registers brontide_changes() on the handle; returns SQLite's result code.
int registerFunctions(sqlite3 *db);

// Appends one row's changes text, as brontide_changes() gives it, for kind 'I', 'U' or
// 'D' and `columns` columns named `names` (each already a JSON string, quoted: the
// names are few and their rows many), their values before and after (a null
// pointer reads as NULL); false, and `out` as it was, when no column changed.
bool appendChanges(QByteArray &out, char kind, int columns, const QByteArrayView *names, sqlite3_value *const *before,
                   sqlite3_value *const *after);
// The same for `count` values, (column, before, after) triples; nothing when no
// column changed.
std::optional<QByteArray> changesText(char kind, int count, sqlite3_value **triples);
// A value's bytes as SQLite casts it to text (a text or blob as it lies, without a copy).
QByteArrayView valueText(sqlite3_value *value);
// Whether `a IS NOT b` holds for two column values (a null pointer reads as NULL).
bool valuesDiffer(sqlite3_value *a, sqlite3_value *b);
// The server's local time, "YYYY-MM-DD HH:MM:SS".
QByteArray nowText();

// A text as a JSON string, quoted as json_array() quotes it.
QByteArray jsonString(QByteArrayView text);
void appendJsonString(QByteArray &out, QByteArrayView text);
// The same written at `p`, which has jsonStringRoom(text.size()) bytes of room; returns
// where the text ends.
qsizetype jsonStringRoom(qsizetype bytes);
char *writeJsonString(char *p, QByteArrayView text);

} // namespace sqlitehistory
