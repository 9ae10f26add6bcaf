#pragma once
// What a look-up shows as the operator types: the rows of one master table whose
// code or name begins with the typed text, a packet at a time in code order, searched
// at the server. The typed text only ever travels as a bound value, so quotes, '%'
// and '_' are matched as themselves.
#include <QString>

class ClientDataSet;

namespace LookupSearch {

// Rows per packet of a look-up.
inline constexpr int PacketRows = 100;

struct Table {
    QString name;      // e.g. "kh"
    QString codeField; // its key, e.g. "khid"
    QString nameField; // e.g. "khname"
};

// (Re)opens `rows` (link already set) on the rows of `table` whose code or name
// begins with `typed` (every row when empty), the first packet fetched. It reads
// through the general-purpose provider, which holds no statement of its own: the
// statement a master table's provider runs for its editor stays as the editor left it.
void open(ClientDataSet &rows, const Table &table, const QString &typed);

} // namespace LookupSearch
