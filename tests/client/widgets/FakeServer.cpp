/*
 * Answers framed CBOR requests over TCP from a thread of its own, so a client that blocks the
 * test's thread can still get its reply. The constructor waits until the socket listens, which
 * makes the port valid as soon as the object exists. Bytes from a connection are gathered into
 * frames, and each frame is answered according to its "op". The tables are shared by both threads:
 * setTable() writes them and getRecords reads them under one mutex.
 */
#include "FakeServer.h"

#include "Cell.h"
#include "Frame.h"

#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

class FakeServer::Worker : public QObject {
public:
    QMutex mutex;
    QMap<QString, Table> tables;
    QTcpServer *server = nullptr;

    quint16 listen()
    {
        // Created here and not in a constructor, so that the server and its sockets belong to the
        // worker's thread.
        server = new QTcpServer(this);
        if (!server->listen(QHostAddress::LocalHost, 0))
            qFatal("FakeServer: cannot listen: %s", qPrintable(server->errorString()));
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server->nextPendingConnection())
                serve(socket);
        });
        return server->serverPort();
    }

    void serve(QTcpSocket *socket)
    {
        auto *reader = new FrameReader;
        connect(socket, &QObject::destroyed, this, [reader] { delete reader; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, reader] {
            reader->append(socket->readAll());
            // One readyRead may bring several frames or just part of one, so the loop answers
            // whatever is complete and the reader keeps the rest.
            while (auto payload = reader->next())
                socket->write(encodeFrame(answer(QCborValue::fromCbor(*payload).toMap())));
        });
    }

    // The number given to startMap() must match the pairs appended after it, because the map's
    // length is written ahead of its contents.
    QByteArray answer(const QCborMap &request)
    {
        const QString op = request.value(QLatin1StringView("op")).toString();
        QByteArray out;
        QCborStreamWriter w(&out);
        if (op == u"hello") {
            w.startMap(3);
            w.append(QLatin1StringView("ok")); w.append(true);
            w.append(QLatin1StringView("server")); w.append(QLatin1StringView("Brontide"));
            w.append(QLatin1StringView("version")); w.append(1);
            w.endMap();
        } else if (op == u"getRecords") {
            QMutexLocker lock(&mutex);
            // An unknown provider yields a default Table, so the reply is still ok, with no fields
            // and no rows.
            const Table table = tables.value(request.value(QLatin1StringView("provider")).toString());
            w.startMap(4);
            w.append(QLatin1StringView("ok")); w.append(true);
            w.append(QLatin1StringView("fields")); writeFieldDefs(w, table.fields);
            w.append(QLatin1StringView("rows"));
            w.startArray(table.rows.size());
            for (const QVariantList &row : table.rows) {
                w.startArray(row.size());
                for (const QVariant &cell : row)
                    writeCell(w, cell);
                w.endArray();
            }
            w.endArray();
            w.append(QLatin1StringView("more")); w.append(false);
            w.endMap();
        } else if (op == u"applyUpdates") {
            // The tables stay as they are, so a later getRecords returns the rows from before the
            // update.
            w.startMap(4);
            w.append(QLatin1StringView("ok")); w.append(true);
            w.append(QLatin1StringView("errorCount")); w.append(0);
            w.append(QLatin1StringView("committed")); w.append(true);
            w.append(QLatin1StringView("errors")); w.startArray(0); w.endArray();
            w.endMap();
        } else {
            w.startMap(2);
            w.append(QLatin1StringView("ok")); w.append(false);
            w.append(QLatin1StringView("error")); w.append(QStringLiteral("not served by the test server: %1").arg(op));
            w.endMap();
        }
        return out;
    }
};

FakeServer::FakeServer()
    : m_worker(new Worker)
{
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    // Blocks until listen() has run in the worker's thread; otherwise port() could still return 0.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); },
                              Qt::BlockingQueuedConnection);
}

FakeServer::~FakeServer()
{
    // The worker owns the server socket, so it is deleted in its own thread while that thread's
    // event loop still runs. Quitting first would leave this blocking call waiting forever.
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void FakeServer::setTable(const QString &provider, const Table &table)
{
    QMutexLocker lock(&m_worker->mutex);
    m_worker->tables.insert(provider, table);
}
