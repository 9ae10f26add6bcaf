#pragma once
// Helpers for statement texts as SQLite compiles them.
#include <QByteArray>

// True when text (what follows the first statement, as SQLite's prepare leaves it)
// holds anything but blanks, semicolons and comments, i.e. a further statement.
// An unterminated /* comment runs to the end and counts as a comment.
bool hasFurtherStatement(const char *text);

// The first word of the statement after blanks, semicolons and comments as SQLite's
// tokenizer reads them (a -- comment ends at a line feed only; /* comments do not
// nest; an unterminated one runs to the end), in upper case ("SELECT", "WITH", ...).
// A word that runs on into identifier characters ("SELECT1", "SELECT$") is returned
// whole, so it matches no keyword; empty when the text starts with something else.
QByteArray leadingKeyword(const char *text);
