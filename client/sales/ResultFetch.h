#pragma once
// How the sales statistics fetch their results, so that a window over years of lines
// opens on its first rows: the list in packets of whole dates (its rows are invoice
// lines, which have no key of their own; the date is what the database can read in
// order through an index while the date range applies, and a packet never splits a
// date), the summaries in packets of whole groups keyed by their first group column. The totals below the grids are summed by the
// database over every row of the result, never over the rows fetched: for the list
// by a statement of their own, for a summary within its own statement.
#include "SqlCommand.h"

#include <QString>
#include <QStringList>

class ClientDataSet;
class SocketConnection;

namespace ResultFetch {
// Rows per packet of the list and of the summaries.
int listPacketRows();
int summaryPacketRows();
// Tests make packets small so that a few invoices cross their edges; 0 restores
// the default.
void setPacketRowsForTests(int rows);

// The quantity and amount total (fields sl and je of a one-row statement) as the
// totals labels show them; empty when no line matched.
struct Totals {
    QString quantity;
    QString amount;
};

// Closes `rows`, gives it the command and opens it on the first packet, ordered by
// the column `key` (several rows may share a key; it must never be null).
void openInPackets(ClientDataSet &rows, const SqlCommand &command, const QString &key, int packetRows);
// The same for a summary (fields sl and je per group), keyed by its group columns:
// the rows get a column "groupkey" holding them joined by '|', null read as '' (a
// null bound compares with nothing; groups that meet on one key still come whole),
// and the totals of every group, which are returned.
Totals openSummaryInPackets(ClientDataSet &rows, const SqlCommand &summary, const QStringList &groupColumns);

// Runs a one-row statement of totals (fields sl and je).
Totals totals(SocketConnection *connection, const SqlCommand &statement);
} // namespace ResultFetch
