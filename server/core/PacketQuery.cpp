#include "PacketQuery.h"

namespace {
const QString LowerMarker = QStringLiteral("packet_lower_bound");
const QString UpperMarker = QStringLiteral("packet_upper_bound");

// Trailing blanks and semicolons would end the statement inside the parentheses.
QString withoutTrailingSemicolons(QString text)
{
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char(';')))
        text.chop(1);
    return text;
}

void setParam(ParamList &params, const QString &name, const QVariant &value)
{
    for (Param &param : params)
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            param.value = value;
            return;
        }
    params.append({name, value});
}
} // namespace

PacketQuery packetQuery(const QString &inner, const ParamList &params, const QString &keyColumn,
                        const PacketSpec &packet)
{
    PacketQuery query;
    query.params = params;
    const QString key = SqlDialect::quoteIdentifier(keyColumn);
    QStringList conditions;
    if (packet.lower.isValid()) {
        conditions.append(QStringLiteral("%1 %2 :%3").arg(key, packet.lowerInclusive ? QStringLiteral(">=") : QStringLiteral(">"), LowerMarker));
        setParam(query.params, LowerMarker, packet.lower);
    }
    if (packet.upper.isValid()) {
        conditions.append(QStringLiteral("%1 %2 :%3")
                              .arg(key, packet.upperInclusive ? QStringLiteral("<=") : QStringLiteral("<"), UpperMarker));
        setParam(query.params, UpperMarker, packet.upper);
    }
    // A line break ends any comment the statement closes with.
    QString text = QStringLiteral("select * from (\n%1\n) packet_rows").arg(withoutTrailingSemicolons(inner));
    if (!conditions.isEmpty())
        text += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    text += QStringLiteral(" order by %1%2 limit %3").arg(key, packet.backward ? QStringLiteral(" desc") : QString()).arg(packet.size);
    // Rows nearest the end are read from that side, then listed in key order.
    if (packet.backward)
        text = QStringLiteral("select * from (%1) packet_tail order by %2").arg(text, key);
    query.text = text;
    return query;
}
