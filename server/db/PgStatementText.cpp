#include "PgStatementText.h"

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// The end (one past) of a dollar-quote tag starting at i ("$$" or "$tag$"), or -1.
qsizetype dollarTagEnd(const QString &sql, qsizetype i)
{
    qsizetype j = i + 1;
    if (j < sql.size() && !isNameStart(sql.at(j)) && sql.at(j) != u'$')
        return -1;
    while (j < sql.size() && isNameChar(sql.at(j)))
        ++j;
    return j < sql.size() && sql.at(j) == u'$' ? j + 1 : -1;
}

} // namespace

PgStatementText rewriteForPostgres(const QString &sql)
{
    PgStatementText out;
    QString text;
    text.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    bool seenToken = false;   // the first statement has begun
    bool ended = false;       // a ';' closed it
    qsizetype i = 0;
    auto markToken = [&] {
        if (ended)
            out.furtherStatement = true;
        seenToken = true;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            text += c;
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            text += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            // PostgreSQL's block comments nest.
            qsizetype depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql.at(j) == u'/' && j + 1 < n && sql.at(j + 1) == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql.at(j) == u'*' && j + 1 < n && sql.at(j + 1) == u'/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u';') {
            text += c;
            ++i;
            if (seenToken)
                ended = true;
        } else if (c == u'\'' || c == u'"') {
            markToken();
            // E'...' allows backslash escapes; a doubled quote stands for itself.
            const bool escapes = c == u'\'' && i > 0 && (sql.at(i - 1) == u'E' || sql.at(i - 1) == u'e')
                                 && (i < 2 || !isNameChar(sql.at(i - 2)));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql.at(j) == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            j = qMin(j, n);
            if (c == u'"')
                out.words.append(sql.mid(i + 1, qMax<qsizetype>(0, j - i - 2)).toLower());
            text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'$' && dollarTagEnd(sql, i) > 0) {
            markToken();
            const qsizetype tagEnd = dollarTagEnd(sql, i);
            const QString tag = sql.mid(i, tagEnd - i);
            const qsizetype close = sql.indexOf(tag, tagEnd);
            const qsizetype j = close < 0 ? n : close + tag.size();
            text += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u':') {
            markToken();
            text += QLatin1StringView("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && isNameChar(sql.at(i + 1))) {
            markToken();
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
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
        } else if (isNameChar(c)) {
            markToken();
            qsizetype j = i;
            while (j < n && (isNameChar(sql.at(j)) || sql.at(j) == u'$'))
                ++j;
            if (!c.isDigit())
                out.words.append(sql.mid(i, j - i).toLower());
            text += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            markToken();
            text += c;
            ++i;
        }
    }
    out.empty = !seenToken;
    out.sql = text.toUtf8();
    return out;
}
