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

Totals openSummaryInPackets(ClientDataSet &rows, const SqlCommand &summary, const QStringList &groupColumns)
{
    QStringList parts;
    for (const QString &column : groupColumns)
        parts.append(QStringLiteral("coalesce(summary_rows.%1, '')").arg(column));
    // The database has grouped every row before it can skip groups, so the wrapping
    // and the totals over all groups cost no second pass over the lines.
    const SqlCommand keyed{
        QStringLiteral("select summary_rows.*, %1 as groupkey, sum(summary_rows.sl) over () as total_sl, "
                       "sum(summary_rows.je) over () as total_je from (\n%2\n) summary_rows")
            .arg(parts.join(QStringLiteral(" || '|' || ")), summary.text),
        summary.params};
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
