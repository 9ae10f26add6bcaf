#pragma once
// A command text as PostgreSQL takes it: ":name" markers become positional "$n"
// markers, and the text is read with PostgreSQL's own lexical rules, so that what is
// checked here is what the server will run:
// - blanks are space, tab, CR, LF and form feed; any other character is a token;
// - "--" comments end at a CR or LF; "/*" comments nest;
// - '...' strings double their quotes; E'...' strings also take backslash escapes;
//   B'', X'', N'' and U&'' strings are read like '...'; "..." and U&"..." names
//   double their quotes; $tag$...$tag$ and $$...$$ hold anything up to the same tag;
// - a name starts with an ASCII letter, '_' or any character beyond ASCII, and goes
//   on with those, digits and '$'; a number running straight into a name ("1e",
//   "0x1f") is an error in today's PostgreSQL and was read otherwise by older ones.
// The session this text runs in always has standard_conforming_strings on.
#include "Database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct PgStatementText {
    QByteArray sql;     // UTF-8, markers as $1, $2, ...
    QStringList names;  // names[i] is the marker $i+1 (first spelling, without colon)
    bool empty = false;             // only blanks, semicolons and comments
    bool furtherStatement = false;  // something follows the first statement's ';'
    bool unclear = false;           // a number runs straight into a name
    QByteArray keyword; // the first token in upper case when it is a bare word; else empty
    // Bare words (ASCII letters lowered, as PostgreSQL folds them) and quoted names
    // (as written; U&"..." ones with "u&" before them), outside literals and comments.
    QStringList words;
};

// Markers inside literals, quoted names and comments stay as they are, as does the
// cast "::". A name repeated (in any letter case) reuses its position.
PgStatementText rewriteForPostgres(const QString &sql);

// Throws DatabaseError unless the text may go to the database under `policy`: Syntax
// for an empty or unclear text; Denied for more than one statement, a kind of
// statement the policy refuses and, before login, any word but those of reading the
// operator names (which also keeps out functions and the system catalogues).
void checkStatementText(const PgStatementText &text, AccessPolicy policy);
