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
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    // A line break ends any comment the statement closes with.
    const QString rows = QStringLiteral("(\n%1\n)").arg(withoutTrailingSemicolons(inner));
    QString text;
    if (packet.wholeKeys) {
        // One query: the key of the size-th row in the packet's direction bounds it,
        // so its last key comes whole however many rows share it. The database reads
        // `size` keys, then the rows up to that key; the cap keeps an answer finite
        // when one key alone has more rows than any packet may.
        // Built by concatenation: the statement may hold '%' signs, which a later
        // QString::arg() would take for its own markers.
        const QString direction = packet.backward ? QStringLiteral(" desc") : QString();
        const QString edge = QStringLiteral("(select ") + (packet.backward ? QStringLiteral("min(") : QStringLiteral("max("))
                             + key + QStringLiteral(") from (select ") + key + QStringLiteral(" from ") + rows
                             + QStringLiteral(" packet_keys") + where + QStringLiteral(" order by ") + key + direction
                             + QStringLiteral(" limit ") + QString::number(packet.size) + QStringLiteral(") packet_edge)");
        QStringList bounded = conditions;
        bounded.append(key + (packet.backward ? QStringLiteral(" >= ") : QStringLiteral(" <= ")) + edge);
        text = QStringLiteral("select * from ") + rows + QStringLiteral(" packet_rows where ")
               + bounded.join(QStringLiteral(" and ")) + QStringLiteral(" order by ") + key + QStringLiteral(" limit ")
               + QString::number(qint64(packet.size) + kMaxPacketRows);
    } else {
        text = QStringLiteral("select * from %1 packet_rows%2").arg(rows, where);
        text += QStringLiteral(" order by %1%2 limit %3").arg(key, packet.backward ? QStringLiteral(" desc") : QString()).arg(packet.size);
        // Rows nearest the end are read from that side, then listed in key order.
        if (packet.backward)
            text = QStringLiteral("select * from (%1) packet_tail order by %2").arg(text, key);
    }
    query.text = text;
    return query;
}
