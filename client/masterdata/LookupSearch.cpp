#include "LookupSearch.h"

#include "ClientDataSet.h"

namespace LookupSearch {

void open(ClientDataSet &rows, const Table &table, const QString &typed)
{
    rows.setActive(false);
    rows.setProviderName(QStringLiteral("DataSetProviderhz"));
    rows.setPacketRecords(PacketRows);
    rows.setPacketKey(table.codeField);
    // Table and field names are the program's own; only the typed text is a value.
    // The length is counted in characters, as substr counts on both databases.
    rows.setCommandText(QString());
    rows.setCommandText(QStringLiteral("select * from %1 where substr(%2, 1, :typedlength) = :typed "
                                       "or substr(%3, 1, :typedlength) = :typed")
                            .arg(table.name, table.codeField, table.nameField));
    rows.setParam(QStringLiteral("typed"), typed);
    rows.setParam(QStringLiteral("typedlength"), qlonglong(typed.toUcs4().size()));
    rows.setActive(true);
}

} // namespace LookupSearch
