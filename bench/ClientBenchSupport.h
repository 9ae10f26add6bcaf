#pragma once
// Shared pieces of the client benchmarks: a real server on 127.0.0.1 (port 0) on a
// thread of its own over a demo database, a logged-in connection, and heap figures.
#include "Bench.h"
#include "ClientDataSet.h"
#include "ConnectionRegistry.h"
#include "Database.h"
#include "DemoData.h"
#include "Error.h"
#include "Listener.h"
#include "Operators.h"
#include "SocketConnection.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <functional>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>

namespace clientbench {

inline const QString kOperator = QStringLiteral("压测员");

// A throwaway password for this run only.
inline const QString &operatorPassword()
{
    static const QString password = QString::number(QRandomGenerator::system()->generate64(), 36);
    return password;
}

// Appends one invoice of `lineCount` lines to a header dataset and its nested lines,
// as the invoice window does before saving; `goodsOfLine` names each line's goods.
inline void appendInvoice(ClientDataSet &headers, ClientDataSet &lines, const QString &xsdid, int lineCount,
                          const std::function<QString(int line)> &goodsOfLine)
{
    headers.append();
    headers.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
    headers.fieldByName(QStringLiteral("rq"))->setAsString(QStringLiteral("2025-07-01"));
    headers.fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K0001"));
    headers.fieldByName(QStringLiteral("username"))->setAsString(kOperator);
    for (int l = 0; l < lineCount; ++l) {
        lines.append();
        lines.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
        lines.fieldByName(QStringLiteral("chid"))->setAsString(goodsOfLine(l));
        lines.fieldByName(QStringLiteral("quantity1"))->setAsFloat(l + 1);
        lines.fieldByName(QStringLiteral("price1"))->setAsFloat(9.5);
        lines.fieldByName(QStringLiteral("money1"))->setAsFloat((l + 1) * 9.5);
        lines.post();
    }
    headers.post();
}

// Opens `headers` on `connection` for entering new invoices: no stored invoice (a
// number that does not exist), with `lines` as its nested lines.
inline void openForNewInvoices(ClientDataSet &headers, ClientDataSet &lines, SocketConnection &connection)
{
    headers.setRemoteServer(&connection);
    headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
    headers.setCommandText(QStringLiteral("select * from xsdtb where xsdid=:xsdid"));
    headers.setParam(QStringLiteral("xsdid"), QStringLiteral("无此单据"));
    lines.setDataSetField(&headers, QStringLiteral("ADOQueryxsdzb"));
    lines.open();
}

// The codes the benchmarks' invoices name, stored once (the database refuses an
// invoice of codes it does not hold): customer K0001, salesperson Y001 and goods
// G0 to G999 under classification 99-001.
inline void addBenchCodes(Database &db)
{
    auto missing = [&](const QString &sql) {
        auto statement = db.prepare(sql);
        return !statement->next();
    };
    if (!missing(QStringLiteral("select 1 from ch where chid = 'G999'")))
        return;
    Transaction transaction(db);
    if (missing(QStringLiteral("select 1 from kh where khid = 'K0001'")))
        db.execute(QStringLiteral("insert into kh (khid, khname) values ('K0001', '华联超市')"));
    if (missing(QStringLiteral("select 1 from ywy where ywyid = 'Y001'")))
        db.execute(QStringLiteral("insert into ywy (ywyid, ywyname) values ('Y001', '王五')"));
    if (missing(QStringLiteral("select 1 from chfl where chflid = '99-001'")))
        db.execute(QStringLiteral("insert into chfl (chflid, chflname) values ('99', '基准'), ('99-001', '基准货品')"));
    auto goods = db.prepare(QStringLiteral("insert into ch (chid, chname, chflid) values (:c, :n, '99-001')"));
    for (int i = 0; i < 1000; ++i) {
        if (!missing(QStringLiteral("select 1 from ch where chid = 'G%1'").arg(i)))
            continue;
        goods->bind({{QStringLiteral("c"), QStringLiteral("G%1").arg(i)}, {QStringLiteral("n"), QStringLiteral("货品%1").arg(i)}});
        while (goods->next()) {
        }
        goods->reset();
    }
    transaction.commit();
}

// A demo database under the scratch folder with at least `minLines` invoice lines,
// built once per name and run.
// Gives the benchmark's operator and codes to `db` and fills it with demo invoices
// until it holds at least `minLines` lines (the generator writes about five an invoice).
inline void fillWithDemo(Database &db, int minLines)
{
    operators::addOrReset(db, kOperator, operatorPassword());
    addBenchCodes(db);
    for (;;) {
        auto count = db.prepare(QStringLiteral("select count(*) from xsdzb"));
        count->next();
        const qint64 lines = count->int64(0);
        if (lines >= minLines)
            break;
        generateDemo(db, int((minLines - lines) / 5) + 50, QStringList{kOperator});
    }
}

inline QString demoDatabase(const QString &name, int minLines)
{
    const QString path = QDir(bench::scratchDir()).filePath(name + QStringLiteral(".db"));
    auto db = Database::open(path);
    fillWithDemo(*db, minLines);
    return path;
}

class ServerThread {
public:
    explicit ServerThread(const QString &databasePath)
    {
        ServerOptions options;
        options.databasePath = databasePath;
        options.port = 0;
        options.listenAddress = QHostAddress::LocalHost;
        options.headless = true;
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
        QString failure;
        QMetaObject::invokeMethod(m_context, [&] {
            try {
                m_registry = new ConnectionRegistry;
                m_listener = new Listener(options, m_registry);
                m_listener->listen();
                m_port = m_listener->port();
            } catch (const AppError &e) {
                failure = e.message();
            }
        }, Qt::BlockingQueuedConnection);
        if (!failure.isEmpty())
            throw AppError(failure);
    }
    ~ServerThread()
    {
        QMetaObject::invokeMethod(m_context, [this] {
            delete m_listener;
            delete m_registry;
            delete m_context;
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    void login(SocketConnection &connection) const
    {
        connection.setAddress(address());
        connection.open();
        connection.call(QStringLiteral("Login"), QVariantList{kOperator, operatorPassword()});
    }

private:
    QThread m_thread;
    QObject *m_context = nullptr;
    ConnectionRegistry *m_registry = nullptr;
    Listener *m_listener = nullptr;
    quint16 m_port = 0;
};

// Bytes the allocator has handed out and not yet taken back (all arenas).
inline qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Opens a SQLite file for a baseline measured with the C API alone.
class RawSqlite {
public:
    explicit RawSqlite(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw AppError(QStringLiteral("cannot open %1").arg(path));
        sqlite3_busy_timeout(m_db, 10000);
        exec("PRAGMA journal_mode=WAL");
    }
    ~RawSqlite() { sqlite3_close(m_db); }
    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw AppError(QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    sqlite3_stmt *prepare(const QByteArray &sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
            throw AppError(QString::fromUtf8(sqlite3_errmsg(m_db)));
        return statement;
    }

private:
    sqlite3 *m_db = nullptr;
};

} // namespace clientbench
