#include "ResultFetch.h"

#include "ClientDataSet.h"
#include "TotalText.h"

namespace ResultFetch {
namespace {
// A grid page or two of lines: the first rows show after one short query.
constexpr int ListPacketRows = 200;
// Summaries are read whole per packet by the database (it groups before it can
// skip), so their packets are larger: most results fit in the first.
constexpr int SummaryPacketRows = 1000;
int g_testRows = 0;
} // namespace

int listPacketRows()
{
    return g_testRows > 0 ? g_testRows : ListPacketRows;
}

int summaryPacketRows()
{
    return g_testRows > 0 ? g_testRows : SummaryPacketRows;
}

void setPacketRowsForTests(int rows)
{
    g_testRows = rows;
}

void openInPackets(ClientDataSet &rows, const SqlCommand &command, const QString &key, int packetRows)
{
    rows.close();
    rows.setPacketRecords(packetRows);
    rows.setPacketKey(key);
    rows.setPacketKeyRepeats(true);
    command.reopen(rows);
}

namespace {
// The group key of a summary row, from its group columns under `prefix`.
QString groupKey(const QStringList &groupColumns, const QString &prefix)
{
    QStringList parts;
    for (const QString &column : groupColumns)
        parts.append(QStringLiteral("coalesce(%1%2, '')").arg(prefix, column));
    return parts.join(QStringLiteral(" || '|' || "));
}

// The summary with the packet's bounds applied to its lines before they are grouped:
// a group's lines all carry its key, so a later packet groups only the lines of the
// groups from its bound on, not every line again. The server binds the bounds by
// these names (null when a packet has none); the bounds are inclusive here, and the
// packet's own condition around the summary makes them exact.
SqlCommand boundBeforeGrouping(const SqlCommand &summary, const QStringList &groupColumns)
{
    const qsizetype groupBy = summary.text.lastIndexOf(QLatin1String(" group by "), -1, Qt::CaseInsensitive);
    if (groupBy < 0 || !summary.text.left(groupBy).contains(QLatin1String(" where "), Qt::CaseInsensitive))
        return summary;
    const QString key = groupKey(groupColumns, QString());
    SqlCommand bounded = summary;
    bounded.text.insert(groupBy, QStringLiteral(" and (cast(:packet_lower_bound as varchar) is null or %1 >= :packet_lower_bound) and "
                                                "(cast(:packet_upper_bound as varchar) is null or %1 <= :packet_upper_bound)")
                                     .arg(key));
    bounded.params.append(Param{QStringLiteral("packet_lower_bound"), QVariant()});
    bounded.params.append(Param{QStringLiteral("packet_upper_bound"), QVariant()});
    return bounded;
}
} // namespace

Totals openSummaryInPackets(ClientDataSet &rows, const SqlCommand &summary, const QStringList &groupColumns)
{
    const SqlCommand bounded = boundBeforeGrouping(summary, groupColumns);
    // The database has grouped the lines before it can skip groups, so the wrapping
    // and the totals cost no second pass over them. The totals are read from the
    // first packet only, which has no bound and so sums every group.
    const SqlCommand keyed{
        QStringLiteral("select summary_rows.*, %1 as groupkey, sum(summary_rows.sl) over () as total_sl, "
                       "sum(summary_rows.je) over () as total_je from (\n%2\n) summary_rows")
            .arg(groupKey(groupColumns, QStringLiteral("summary_rows.")), bounded.text),
        bounded.params};
    openInPackets(rows, keyed, QStringLiteral("groupkey"), summaryPacketRows());
    if (rows.isEmpty())
        return {};
    return {TotalText::of(rows.fieldByName(QStringLiteral("total_sl"))->value()),
            TotalText::of(rows.fieldByName(QStringLiteral("total_je"))->value())};
}

Totals totals(SocketConnection *connection, const SqlCommand &statement)
{
    ClientDataSet row;
    row.setRemoteServer(connection);
    row.setProviderName(QStringLiteral("DataSetProviderhz"));
    statement.reopen(row);
    if (row.isEmpty())
        return {};
    return {TotalText::of(row.fieldByName(QStringLiteral("sl"))->value()),
            TotalText::of(row.fieldByName(QStringLiteral("je"))->value())};
}
} // namespace ResultFetch
