/*
 * Finds the table behind a statement without parsing SQL: tokenize reduces the text to words,
 * quoted names and single characters, and firstTableAfterFrom scans these for the first FROM
 * followed by a name. Since literals and comments are gone by then, a "from" inside them cannot
 * mislead the scan.
 */
#include "SqlTable.h"

#include <QList>

namespace {

struct Token {
    enum Kind { Word, QuotedName, Other } kind;
    QString text;
};

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Splits the statement into words, quoted names and single other characters; string
// literals and comments disappear, since nothing inside them names a table.
QList<Token> tokenize(const QString &sql)
{
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1StringView("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            QString text;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    // A doubled closing quote stands for itself (not inside [...]).
                    if (close != u']' && i + 1 < n && sql.at(i + 1) == close) {
                        text.append(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text.append(sql.at(i++));
            }
            // A literal leaves a lone quote mark as its token, so in "from 'kh'" the text kh is
            // not taken for a name, yet something still stands after FROM.
            if (c != u'\'')
                tokens.append({Token::QuotedName, text});
            else
                tokens.append({Token::Other, QStringLiteral("'")});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql.at(i)))
                ++i;
            tokens.append({Token::Word, sql.mid(start, i - start)});
        } else {
            tokens.append({Token::Other, QString(c)});
            ++i;
        }
    }
    return tokens;
}

} // namespace

QString firstTableAfterFrom(const QString &sql)
{
    const QList<Token> tokens = tokenize(sql);
    // Stops one token early, because a FROM at the very end has no name after it.
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        // A quoted "from" is a QuotedName and so does not count as the keyword.
        if (tokens[i].kind != Token::Word || tokens[i].text.compare(u"from", Qt::CaseInsensitive) != 0)
            continue;
        const Token &name = tokens[i + 1];
        if (name.kind == Token::Other)
            continue; // "from (select ...)": the table comes with a later FROM
        // For "main.kh" the tokens are main, "." and kh; the dot makes the result empty rather
        // than "main".
        const bool qualified = i + 2 < tokens.size() && tokens[i + 2].kind == Token::Other
                               && tokens[i + 2].text == u".";
        if (qualified || name.text.isEmpty())
            return {};
        return name.text;
    }
    return {};
}
