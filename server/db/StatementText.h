#pragma once
// Helpers for statement texts as SQLite compiles them.
#include <QByteArray>

// True when text (what follows the first statement, as SQLite's prepare leaves it)
// holds anything but blanks, semicolons and comments, i.e. a further statement.
// An unterminated /* comment runs to the end and counts as a comment.
bool hasFurtherStatement(const char *text);

// The first word of the statement after blanks and comments, in upper case
// ("SELECT", "WITH", ...); empty when the text starts with something else.
QByteArray leadingKeyword(const char *text);
