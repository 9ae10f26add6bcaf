/*
 * Finds the named markers in a command text and carries parameter lists over CBOR. The marker scan
 * goes through the text once, tracking only whether it is inside a quoted literal. On the wire a
 * list is an array of maps with a name and a value, kept in order; repeated names are not merged
 * when read.
 */
#include "Params.h"
#include "Cell.h"
#include "Error.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QSet>

static bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

QStringList parameterNames(const QString &sql)
{
    QStringList names;
    QSet<QString> seen; // case-folded, so a text of many markers stays linear
    const qsizetype n = sql.size();
    QChar quote;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        // Inside a literal only the same quote character matters, so a colon or the other kind of
        // quote is passed over. A literal that is never closed hides the rest of the text.
        if (!quote.isNull()) {
            if (c == quote) {
                // A doubled quote inside a literal stands for itself.
                if (i + 1 < n && sql.at(i + 1) == quote)
                    ++i;
                else
                    quote = QChar();
            }
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (c != u':')
            continue;
        if (i + 1 < n && sql.at(i + 1) == u':') { // "::" cast
            // Steps over the second colon, which would otherwise start a marker: "x::int" would
            // yield "int".
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && isNameChar(sql.at(end)))
            ++end;
        if (end == i + 1)
            continue;
        const QString name = sql.mid(i + 1, end - i - 1);
        // Names differing only in case count as one and the first spelling is kept: "a = :id or b
        // = :ID" gives just "id".
        if (!seen.contains(name.toCaseFolded())) {
            seen.insert(name.toCaseFolded());
            names.append(name);
        }
        // The loop's own increment then lands on the first character after the name, so a quote or
        // colon there is still examined.
        i = end - 1;
    }
    return names;
}

QCborValue paramsToCbor(const ParamList &params)
{
    QCborArray array;
    for (const Param &param : params) {
        QCborMap map;
        map.insert(QLatin1StringView("name"), param.name);
        map.insert(QLatin1StringView("value"), cellToCbor(param.value));
        array.append(map);
    }
    return array;
}

ParamList paramsFromCbor(const QCborValue &value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw ProtocolError(QStringLiteral("协议错误：参数列表不是数组"));
    // Checked before any value is decoded, so an oversized list costs no cell decoding.
    if (value.toArray().size() > kMaxParams)
        throw ProtocolError(QStringLiteral("协议错误：参数过多（上限 %1 个）").arg(kMaxParams));
    ParamList params;
    for (const QCborValue &entry : value.toArray()) {
        const QCborValue name = entry.toMap().value(QLatin1StringView("name"));
        // An entry that is not a map has already given an undefined name above, so all three
        // faults end in the same refusal.
        if (!entry.isMap() || !name.isString() || name.toString().isEmpty())
            throw ProtocolError(QStringLiteral("协议错误：参数缺少名称"));
        params.append({name.toString(), cellFromCbor(entry.toMap().value(QLatin1StringView("value")))});
    }
    return params;
}
