/*
 * Builds the client's shared datasets and data sources in one constructor and publishes the module
 * through dm. Sets come first, because each source is tied to an existing one, and the sets all
 * share the connection passed in. Nothing is opened here: a set gets its provider and at most a
 * filter, declared fields or a first command, and whoever uses it opens it.
 */
#include "Tdm.h"

Tdm *dm = nullptr;

namespace {
// Shorthand for the declared text fields of ClientDataSetxsdtb, all with size 50. Fields of
// another type are spelled out where they are added.
FieldDef text50(const char *name)
{
    return FieldDef{QString::fromLatin1(name), FieldType::String, 50, false, {}};
}
} // namespace

Tdm::Tdm(SocketConnection *connection, QObject *parent) : QObject(parent), SocketConnection1(connection)
{
    setObjectName(QStringLiteral("dm"));

    ClientDataSetch = makeDataSet("ClientDataSetch", "DataSetProviderch");
    // The only set given a filter here; the expression and the switch that turns it on are
    // separate calls.
    ClientDataSetch->setFilter(QStringLiteral("chflid='53'"));
    ClientDataSetch->setFiltered(true);
    ClientDataSetkh = makeDataSet("ClientDataSetkh", "DataSetProviderkh");
    ClientDataSetywy = makeDataSet("ClientDataSetywy", "DataSetProviderywy");

    ClientDataSetxsdtb = makeDataSet("ClientDataSetxsdtb", "DataSetProviderxsdtb");
    // Declares the fields before any data is fetched, so the Field pointers exist from the start.
    // The second argument repeats the member's name and has to follow it when one is renamed.
    ClientDataSetxsdtbxsdid = ClientDataSetxsdtb->addPersistentField(text50("xsdid"), QStringLiteral("ClientDataSetxsdtbxsdid"));
    ClientDataSetxsdtbkhid = ClientDataSetxsdtb->addPersistentField(text50("khid"), QStringLiteral("ClientDataSetxsdtbkhid"));
    ClientDataSetxsdtbkhname = ClientDataSetxsdtb->addPersistentField(text50("khname"), QStringLiteral("ClientDataSetxsdtbkhname"));
    ClientDataSetxsdtbywyid = ClientDataSetxsdtb->addPersistentField(text50("ywyid"), QStringLiteral("ClientDataSetxsdtbywyid"));
    ClientDataSetxsdtbywyname = ClientDataSetxsdtb->addPersistentField(text50("ywyname"), QStringLiteral("ClientDataSetxsdtbywyname"));
    ClientDataSetxsdtbusername = ClientDataSetxsdtb->addPersistentField(text50("username"), QStringLiteral("ClientDataSetxsdtbusername"));
    ClientDataSetxsdtbshrname = ClientDataSetxsdtb->addPersistentField(text50("shrname"), QStringLiteral("ClientDataSetxsdtbshrname"));
    ClientDataSetxsdtbischeck = ClientDataSetxsdtb->addPersistentField(
        FieldDef{QStringLiteral("ischeck"), FieldType::Boolean, 0, false, {}}, QStringLiteral("ClientDataSetxsdtbischeck"));
    ClientDataSetxsdtbADOQueryxsdzb = ClientDataSetxsdtb->addPersistentField(
        FieldDef{QStringLiteral("ADOQueryxsdzb"), FieldType::Nested, 0, false, {}},
        QStringLiteral("ClientDataSetxsdtbADOQueryxsdzb"));
    ClientDataSetxsdtbrq = ClientDataSetxsdtb->addPersistentField(text50("rq"), QStringLiteral("ClientDataSetxsdtbrq"));

    // Built without makeDataSet() because it has no provider of its own: its rows come from the
    // nested field ADOQueryxsdzb of ClientDataSetxsdtb, so that set and field must exist first.
    ClientDataSetxsdzb = new ClientDataSet(this);
    ClientDataSetxsdzb->setObjectName(QStringLiteral("ClientDataSetxsdzb"));
    ClientDataSetxsdzb->setRemoteServer(connection);
    ClientDataSetxsdzb->setDataSetField(ClientDataSetxsdtb, QStringLiteral("ADOQueryxsdzb"));

    ClientDataSetchfl = makeDataSet("ClientDataSetchfl", "DataSetProviderchfl");
    // Shares its provider with ClientDataSetchfl but is a set of its own, so the two can be opened
    // and positioned independently.
    ClientDataSetchfl_index = makeDataSet("ClientDataSetchfl_index", "DataSetProviderchfl");
    ClientDataSetxsdzb2 = makeDataSet("ClientDataSetxsdzb2", "DataSetProviderxsdzb2");
    // Two blanks before "where", as the list window has always sent it.
    const QString firstList = QStringLiteral("select * from xsdview  where xsdid='1'");
    ClientDataSetxsdview = makeDataSet("ClientDataSetxsdview", "DataSetProviderxsdview");
    ClientDataSetxsdview->setCommandText(firstList);
    ClientDataSetxsdview2 = makeDataSet("ClientDataSetxsdview2", "DataSetProviderxsdview");
    ClientDataSetxsdview2->setCommandText(firstList);
    ClientDataSetxsdtb2 = makeDataSet("ClientDataSetxsdtb2", "DataSetProviderxsdtb2");
    // Gives one row for each pair of khname and chname: two xsdview rows of the same pair with
    // quantity1 3 and 4 become one row with sl 7.
    ClientDataSethz = makeDataSet("ClientDataSethz", "DataSetProviderhz");
    ClientDataSethz->setCommandText(QStringLiteral(
        "select khname,chname ,sum(quantity1) as sl,  sum(money1) as je from xsdview group by khname,chname"));
    // This set and the next use the same provider as ClientDataSethz but get no command here, so
    // one must be set before they are opened.
    ClientDataSetchhz = makeDataSet("ClientDataSetchhz", "DataSetProviderhz");
    ClientDataSetywyhz = makeDataSet("ClientDataSetywyhz", "DataSetProviderhz");

    DataSourcech = makeDataSource("DataSourcech", ClientDataSetch);
    DataSourcekh = makeDataSource("DataSourcekh", ClientDataSetkh);
    DataSourceywy = makeDataSource("DataSourceywy", ClientDataSetywy);
    DataSourcexsdtb = makeDataSource("DataSourcexsdtb", ClientDataSetxsdtb);
    DataSourcexsdzb = makeDataSource("DataSourcexsdzb", ClientDataSetxsdzb);
    DataSourcechfl = makeDataSource("DataSourcechfl", ClientDataSetchfl);
    DataSourcexsdview = makeDataSource("DataSourcexsdview", ClientDataSetxsdview);
    DataSourcehz = makeDataSource("DataSourcehz", ClientDataSethz);
    DataSourcechhz = makeDataSource("DataSourcechhz", ClientDataSetchhz);
    DataSourceywyhz = makeDataSource("DataSourceywyhz", ClientDataSetywyhz);

    // Set last, so dm does not lead to this module while its members are still being filled in.
    dm = this;
}

Tdm::~Tdm()
{
    // A module created later has taken dm over, and destroying the earlier one must not clear it.
    if (dm == this)
        dm = nullptr;
}

// Reads SocketConnection1, which the constructor's initialiser list has set before the first call.
ClientDataSet *Tdm::makeDataSet(const char *name, const char *provider)
{
    auto *set = new ClientDataSet(this);
    set->setObjectName(QString::fromLatin1(name));
    set->setProviderName(QString::fromLatin1(provider));
    set->setRemoteServer(SocketConnection1);
    return set;
}

DataSource *Tdm::makeDataSource(const char *name, ClientDataSet *dataSet)
{
    auto *source = new DataSource(this);
    source->setObjectName(QString::fromLatin1(name));
    source->setDataSet(dataSet);
    source->setAutoEdit(true);
    return source;
}

QList<ClientDataSet *> Tdm::dataSets() const
{
    // Kept by hand in the order of creation: a set added to the constructor must be added here
    // too, or callers going through this list miss it.
    return {ClientDataSetch, ClientDataSetkh, ClientDataSetywy, ClientDataSetxsdtb, ClientDataSetxsdzb,
            ClientDataSetchfl, ClientDataSetchfl_index, ClientDataSetxsdzb2, ClientDataSetxsdview,
            ClientDataSetxsdview2, ClientDataSetxsdtb2, ClientDataSethz, ClientDataSetchhz, ClientDataSetywyhz};
}

QList<DataSource *> Tdm::dataSources() const
{
    // Shorter than dataSets(): ClientDataSetchfl_index, ClientDataSetxsdzb2, ClientDataSetxsdview2
    // and ClientDataSetxsdtb2 have no data source here.
    return {DataSourcech, DataSourcekh, DataSourceywy, DataSourcexsdtb,
            DataSourcexsdzb, DataSourcechfl, DataSourcexsdview, DataSourcehz, DataSourcechhz, DataSourceywyhz};
}
