#pragma once
// The fixed catalogue of the server object `test`: the queries it holds and the
// providers that publish them by name. Pure data; the per-connection state (the
// statement each provider currently runs) lives in ServerObject.
#include <QLatin1StringView>
#include <QList>
#include <QString>

struct ProviderInfo {
    QLatin1StringView name;      // e.g. "DataSetProviderkh"
    QLatin1StringView queryName; // e.g. "ADOQuerykh"
    QString statement;           // the query's fixed statement (may be empty)
    bool cascadeDeletes = false;
    bool cascadeUpdates = false;
    bool nestedLines = false;    // rows carry their xsdzb lines in field kLinesField
};

namespace catalogue {
// The nested field of a header row and the statement that fills it.
inline constexpr QLatin1StringView kLinesField{"ADOQueryxsdzb"};
inline constexpr QLatin1StringView kLinesStatement{"select * from xsdzb where xsdid=:xsdid"};
// Every line in stored order, for a fetch of the whole header table.
inline constexpr QLatin1StringView kAllLinesStatement{"select * from xsdzb"};
inline constexpr QLatin1StringView kLinesTable{"xsdzb"};
inline constexpr QLatin1StringView kHeaderTable{"xsdtb"};
inline constexpr QLatin1StringView kLinkColumn{"xsdid"};

// The ten providers, in the order they are published.
const QList<ProviderInfo> &providers();
// Index into providers(), matched without regard to letter case; -1 when unknown.
int indexOf(QStringView providerName);
} // namespace catalogue
