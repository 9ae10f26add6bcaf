#pragma once
// A command text as PostgreSQL takes it: ":name" markers become positional "$n"
// markers, and the text is checked to hold exactly one statement.
#include <QByteArray>
#include <QString>
#include <QStringList>

struct PgStatementText {
    QByteArray sql;     // UTF-8, markers as $1, $2, ...
    QStringList names;  // names[i] is the marker $i+1 (first spelling, without colon)
    bool empty = false;             // only blanks, semicolons and comments
    bool furtherStatement = false;  // something follows the first statement's ';'
    QStringList words;  // keywords and names outside literals and comments, lower case
};

// Markers inside string literals ('...', E'...', $tag$...$tag$), quoted names and
// comments stay as they are, as does the cast "::". A name repeated (in any letter
// case) reuses its position.
PgStatementText rewriteForPostgres(const QString &sql);
