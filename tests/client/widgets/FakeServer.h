#pragma once
// A stand-in Brontide for widget tests: it speaks the wire protocol on 127.0.0.1
// (a port of its own) from a thread of its own, serves fixed tables by provider name,
// and accepts every apply. Controls need a dataset with records; this gives them one
// without a database.
#include "FieldDef.h"

#include <QList>
#include <QMap>
#include <QThread>
#include <QVariantList>

class FakeServer {
public:
    struct Table {
        QList<FieldDef> fields;
        QList<QVariantList> rows;
    };

    FakeServer();
    ~FakeServer();

    void setTable(const QString &provider, const Table &table);
    quint16 port() const { return m_port; }

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
