/*
 * Holds the fixed table of providers and finds an entry by name. indexOf searches the list that
 * providers() returns, so its result is a position in that same list.
 */
#include "ProviderCatalogue.h"

namespace catalogue {

// The list is built on the first call and lives until the process ends, so references to it and
// its entries stay valid. Flags left out of an entry keep their default, false; an entry that
// needs cascadeUpdates or nestedLines must spell out the flags before it.
const QList<ProviderInfo> &providers()
{
    // Statements exactly as the queries have always held them, blanks included.
    static const QList<ProviderInfo> list = {
        {QLatin1StringView("DataSetProviderchfl"), QLatin1StringView("ADOQuerychfl"),
         QStringLiteral("select * from chfl")},
        {QLatin1StringView("DataSetProviderch"), QLatin1StringView("ADOQuerych"),
         QStringLiteral("select * from ch")},
        {QLatin1StringView("DataSetProviderkh"), QLatin1StringView("ADOQuerykh"),
         QStringLiteral("select * from kh")},
        {QLatin1StringView("DataSetProviderywy"), QLatin1StringView("ADOQueryywy"),
         QStringLiteral("select * from ywy")},
        {QLatin1StringView("DataSetProviderxsdtb"), QLatin1StringView("ADOQueryxsdtb"),
         QStringLiteral("select * from  xsdtb"), /*cascadeDeletes*/ true, /*cascadeUpdates*/ true,
         /*nestedLines*/ true},
        {QLatin1StringView("DataSetProviderxsdtb2"), QLatin1StringView("ADOQueryxsdtb2"),
         QStringLiteral("select * from  xsdtb"), /*cascadeDeletes*/ true},
        {QLatin1StringView("DataSetProviderxsdzb2"), QLatin1StringView("ADOQueryxsdzb2"),
         QStringLiteral("select * from  xsdzb ")},
        {QLatin1StringView("DataSetProviderxsdview"), QLatin1StringView("ADOQueryxsdview"),
         QStringLiteral("select * from xsdview")},
        {QLatin1StringView("DataSetProviderhz"), QLatin1StringView("ADOQueryhz"), QString()},
        {QLatin1StringView("DataSetProvideruser"), QLatin1StringView("ADOQueryuser"),
         // Quoted: to PostgreSQL a bare user is the name of the session's login.
         QStringLiteral("select * from \"user\"")},
    };
    return list;
}

// Compares whole names, so "datasetproviderxsdtb2" gives 5 and is not taken for the entry at 4,
// whose name is its beginning. Inserting an entry shifts the index of those after it.
int indexOf(QStringView providerName)
{
    const auto &list = providers();
    for (int i = 0; i < list.size(); ++i)
        if (providerName.compare(list[i].name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace catalogue
