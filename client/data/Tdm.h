#pragma once
// The client's data module: the one set of shared datasets and data sources that
// every window uses, all reaching the server through one connection. Created once
// at start-up (closed, nothing fetched) and reachable through the global `dm`.
#include "ClientDataSet.h"
#include "DataSetClaims.h"
#include "DataSource.h"
#include "SocketConnection.h"

#include <QObject>

class Tdm : public QObject {
    Q_OBJECT
public:
    // Binds every dataset to `connection` (owned by the main window) and sets `dm`.
    explicit Tdm(SocketConnection *connection, QObject *parent = nullptr);
    // Clears `dm` when it points here.
    ~Tdm() override;

    SocketConnection *SocketConnection1;

    // In the order of creation.
    ClientDataSet *ClientDataSetch;
    ClientDataSet *ClientDataSetkh;
    ClientDataSet *ClientDataSetywy;
    ClientDataSet *ClientDataSetxsdtb;
    ClientDataSet *ClientDataSetxsdzb;
    ClientDataSet *ClientDataSetchfl;
    ClientDataSet *ClientDataSetchfl_index;
    ClientDataSet *ClientDataSetxsdzb2;
    ClientDataSet *ClientDataSetxsdview;
    ClientDataSet *ClientDataSetxsdview2;
    ClientDataSet *ClientDataSetxsdtb2;
    ClientDataSet *ClientDataSethz;
    // The goods and the salesperson sales summaries, over the general-purpose provider.
    ClientDataSet *ClientDataSetchhz;
    ClientDataSet *ClientDataSetywyhz;

    // Declared fields of ClientDataSetxsdtb.
    Field *ClientDataSetxsdtbxsdid;
    Field *ClientDataSetxsdtbkhid;
    Field *ClientDataSetxsdtbkhname;
    Field *ClientDataSetxsdtbywyid;
    Field *ClientDataSetxsdtbywyname;
    Field *ClientDataSetxsdtbusername;
    Field *ClientDataSetxsdtbshrname;
    Field *ClientDataSetxsdtbischeck;
    Field *ClientDataSetxsdtbADOQueryxsdzb;
    Field *ClientDataSetxsdtbrq;

    DataSource *DataSourcech;
    DataSource *DataSourcekh;
    DataSource *DataSourceywy;
    DataSource *DataSourcexsdtb;
    DataSource *DataSourcexsdzb;
    DataSource *DataSourcechfl;
    DataSource *DataSourcexsdview;
    DataSource *DataSourcehz;
    DataSource *DataSourcechhz;
    DataSource *DataSourceywyhz;

    QList<ClientDataSet *> dataSets() const;
    QList<DataSource *> dataSources() const;

    // Which open windows need which of the sets: a window closes only what no other
    // open window needs.
    DataSetClaims &claims() { return m_claims; }

private:
    ClientDataSet *makeDataSet(const char *name, const char *provider);
    DataSource *makeDataSource(const char *name, ClientDataSet *dataSet);

    DataSetClaims m_claims;
};

extern Tdm *dm;
