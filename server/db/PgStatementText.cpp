/*
 * Walks a command text once from left to right, copying it token by token into the form PostgreSQL
 * takes and noting what the check needs: the first word, the names used, a second statement, a
 * number touching a name. The scanners for quotes, comments, tags and numbers take a position and
 * return the end of what starts there, so the main loop steps over a literal or comment in one go.
 * checkStatementText judges by those notes alone, so it must get the result for the very text that
 * is sent.
 */
#include "PgStatementText.h"
#include "OperatorText.h"
#include "StatementKinds.h"

namespace {

// Narrower than QChar::isSpace on purpose of the rules above: a no-break space, for instance, is
// part of a name to the server, and taken for a blank here it would hide a token.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c.unicode() >= 0x80;
}

// Within a name; a dollar-quote tag goes on with the same characters but '$'.
bool isNameChar(QChar c)
{
    return isNameStart(c) || isDigit(c) || c == u'$';
}

// Folds A to Z only, so that no letter beyond ASCII turns into an ASCII one and matches an allowed
// word: QString::toLower would make a plain k of the Kelvin sign U+212A.
QString asciiLower(QStringView word)
{
    QString lower = word.toString();
    for (QChar &c : lower)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return lower;
}

bool startsAt(const QString &sql, qsizetype i, char16_t a, char16_t b)
{
    return i + 1 < sql.size() && sql.at(i) == a && sql.at(i + 1) == b;
}

// The end (one past) of a dollar-quote tag starting at i ("$$" or "$tag$"), or -1.
qsizetype dollarTagEnd(const QString &sql, qsizetype i)
{
    // With i = 0, "$$" gives 2 and "$ab$" gives 4, while "$1" gives -1, since a digit cannot open
    // a tag; the parameter branch then takes it.
    qsizetype j = i + 1;
    if (j < sql.size() && isNameStart(sql.at(j))) {
        ++j;
        while (j < sql.size() && isNameChar(sql.at(j)) && sql.at(j) != u'$')
            ++j;
    }
    return j < sql.size() && sql.at(j) == u'$' ? j + 1 : -1;
}

// The end of a quoted run whose opening quote is at i: a doubled quote stands for
// itself; with escapes, a backslash takes the next character. Unterminated: the end.
qsizetype quotedEnd(const QString &sql, qsizetype i, bool escapes)
{
    const QChar quote = sql.at(i);
    qsizetype j = i + 1;
    while (j < sql.size()) {
        if (escapes && sql.at(j) == u'\\') {
            // Steps past the end when the backslash is the last character; the loop then stops and
            // the size is returned, not j.
            j += 2;
        } else if (sql.at(j) == quote) {
            if (j + 1 < sql.size() && sql.at(j + 1) == quote)
                j += 2;
            else
                return j + 1;
        } else {
            ++j;
        }
    }
    return sql.size();
}

// The end of a block comment opening at i; comments nest.
qsizetype blockCommentEnd(const QString &sql, qsizetype i)
{
    qsizetype depth = 0;
    qsizetype j = i;
    while (j < sql.size()) {
        if (startsAt(sql, j, u'/', u'*')) {
            ++depth;
            j += 2;
        } else if (startsAt(sql, j, u'*', u'/')) {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            ++j;
        }
    }
    return sql.size();
}

// The end of a number starting at i: digits, a point and digits, an exponent.
qsizetype numberEnd(const QString &sql, qsizetype i)
{
    const qsizetype n = sql.size();
    qsizetype j = i;
    while (j < n && isDigit(sql.at(j)))
        ++j;
    if (j < n && sql.at(j) == u'.' && !(j + 1 < n && sql.at(j + 1) == u'.')) {
        ++j;
        while (j < n && isDigit(sql.at(j)))
            ++j;
    }
    if (j < n && (sql.at(j) == u'e' || sql.at(j) == u'E')) {
        // An exponent counts only with a digit in it: "2e-3" is taken whole, while for "2e" the
        // end stays before the e, which the caller finds touching the number and marks unclear.
        qsizetype k = j + 1;
        if (k < n && (sql.at(k) == u'+' || sql.at(k) == u'-'))
            ++k;
        if (k < n && isDigit(sql.at(k))) {
            while (k < n && isDigit(sql.at(k)))
                ++k;
            j = k;
        }
    }
    return j;
}

// The letter of a prefixed string literal (E'', B'', X'', N'') at i, or 0.
char16_t stringPrefix(const QString &sql, qsizetype i)
{
    if (i + 1 >= sql.size() || sql.at(i + 1) != u'\'')
        return 0;
    const char16_t c = sql.at(i).toLower().unicode();
    return c == u'e' || c == u'b' || c == u'x' || c == u'n' ? c : 0;
}

} // namespace

PgStatementText rewriteForPostgres(const QString &sql)
{
    PgStatementText out;
    QString text;
    text.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    bool seenToken = false; // the first statement has begun
    bool ended = false;     // a ';' closed it
    qsizetype i = 0;
    // Appends the source unchanged up to end and moves i there. Every branch but the marker one
    // advances through it, so end must lie beyond i or the loop would not finish.
    auto copy = [&](qsizetype end) {
        text += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (isBlank(c)) {
            copy(i + 1);
            continue;
        }
        if (startsAt(sql, i, u'-', u'-')) {
            qsizetype end = i + 2;
            while (end < n && sql.at(end) != u'\n' && sql.at(end) != u'\r')
                ++end;
            copy(end);
            continue;
        }
        if (startsAt(sql, i, u'/', u'*')) {
            copy(blockCommentEnd(sql, i));
            continue;
        }
        if (c == u';') {
            copy(i + 1);
            // A semicolon before the first token closes nothing: ";;SELECT 1;" is still one
            // statement.
            if (seenToken)
                ended = true;
            continue;
        }
        // A token of the statement.
        if (ended)
            out.furtherStatement = true;
        const bool first = !seenToken;
        seenToken = true;
        if (c == u'\'') {
            copy(quotedEnd(sql, i, false));
        } else if (const char16_t prefix = stringPrefix(sql, i)) {
            // Only E'' honours the backslash. Were it honoured in the other strings, 'a\' would
            // seem to run on and swallow the text behind it.
            copy(quotedEnd(sql, i + 1, prefix == u'e'));
        } else if ((c == u'u' || c == u'U') && i + 2 < n && sql.at(i + 1) == u'&'
                   && (sql.at(i + 2) == u'\'' || sql.at(i + 2) == u'"')) {
            // The escapes of such a name are not decoded; the "u&" put before it keeps it from
            // equalling a plain word in the allowed list.
            const qsizetype end = quotedEnd(sql, i + 2, false);
            if (sql.at(i + 2) == u'"')
                out.words.append(QStringLiteral("u&") + sql.mid(i + 3, qMax<qsizetype>(0, end - i - 4)));
            copy(end);
        } else if (c == u'"') {
            const qsizetype end = quotedEnd(sql, i, false);
            out.words.append(sql.mid(i + 1, qMax<qsizetype>(0, end - i - 2)).replace(QStringLiteral("\"\""), QStringLiteral("\"")));
            copy(end);
        } else if (c == u'$' && dollarTagEnd(sql, i) > 0) {
            const qsizetype tagEnd = dollarTagEnd(sql, i);
            const QString tag = sql.mid(i, tagEnd - i);
            // The body is skipped unread, so quotes, semicolons and colons in it mean nothing. The
            // closing tag must match in letter case; without one the rest of the text belongs to
            // the literal.
            const qsizetype close = sql.indexOf(tag, tagEnd);
            copy(close < 0 ? n : close + tag.size());
        } else if (c == u'$' && i + 1 < n && isDigit(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < n && isDigit(sql.at(end)))
                ++end;
            if (end < n && isNameStart(sql.at(end)))
                out.unclear = true;
            copy(end);
        } else if (isDigit(c) || (c == u'.' && i + 1 < n && isDigit(sql.at(i + 1)))) {
            const qsizetype end = numberEnd(sql, i);
            if (end < n && isNameStart(sql.at(end)))
                out.unclear = true;
            copy(end);
        } else if (startsAt(sql, i, u':', u':')) {
            // Both colons go at once; one at a time, the second in "x::int" would open a marker
            // named int.
            copy(i + 2);
        } else if (c == u':' && i + 1 < n && isNameChar(sql.at(i + 1)) && sql.at(i + 1) != u'$') {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)) && sql.at(j) != u'$')
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // Looks the name up among those seen: ":a, :b, :A" becomes "$1, $2, $1" with the names
            // a and b.
            qsizetype position = -1;
            for (qsizetype k = 0; k < out.names.size() && position < 0; ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
                    position = k;
            if (position < 0) {
                out.names.append(name);
                position = out.names.size() - 1;
            }
            text += u'$' + QString::number(position + 1);
            i = j;
        } else if (isNameStart(c)) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql.at(end)))
                ++end;
            const QString word = asciiLower(QStringView(sql).mid(i, end - i));
            if (first)
                out.keyword = word.toUpper().toUtf8();
            out.words.append(word);
            copy(end);
        } else {
            // One character at a time, so that a comment opening straight after an operator, as in
            // "+--", is noticed on the next turn.
            copy(i + 1);
        }
    }
    out.empty = !seenToken;
    out.sql = text.toUtf8();
    return out;
}

namespace {

// Before login a client reads the operator names and nothing else. The role allows
// no other table column; this keeps out functions and the system catalogues too,
// which every role may otherwise use.
std::optional<QString> beforeLoginDenial(const QStringList &words)
{
    // Any name outside this list is refused, be it an alias or a function like count. Numbers,
    // strings and symbols add nothing to words and are not judged here.
    static const QStringList allowed = {"select", "distinct", "username", "from", "user1", "where", "order",
                                        "by", "asc", "desc", "and", "or", "not", "like", "is", "null",
                                        "limit", "offset", "as", "in", "between", "true", "false"};
    for (const QString &word : words)
        if (!allowed.contains(word))
            return QStringLiteral("登录前使用 %1").arg(word);
    return std::nullopt;
}

} // namespace

void checkStatementText(const PgStatementText &text, AccessPolicy policy)
{
    if (text.empty)
        throw DatabaseError(QStringLiteral("语句为空"), DatabaseError::Kind::Syntax);
    if (text.furtherStatement)
        throw furtherStatementError();
    if (text.unclear)
        throw DatabaseError(QStringLiteral("语句中的数字后面紧跟着字母（如 1e、0x1f），请在两者之间加空格或改写"),
                            DatabaseError::Kind::Syntax);
    // The keyword is empty when the text opens with anything but a bare word, such as "(" or a
    // quoted name; the policy is asked about that too.
    if (const std::optional<QString> denial = statementDenial(policy, text.keyword))
        throw deniedError(*denial);
    if (policy == AccessPolicy::BeforeLogin) {
        if (const std::optional<QString> denial = beforeLoginDenial(text.words))
            throw deniedError(*denial);
    }
}
