// Several servers on one database: clients of two servers save invoices from a shared
// pool of numbers that collide on purpose, at the same moment. The database's own
// transactions and keys decide: every number stored exactly once with the lines of
// the one client that won it, every other attempt refused to its client, nothing
// half-stored; each server lists only its own clients. Runs over every backend.
// A database server that goes away and comes back while a server runs costs the
// requests in between, with a clear error, and nothing more.
#include "NetFixture.h"

#include <QSet>

using namespace net;

namespace {

constexpr int kServers = 2;
constexpr int kClientsPerServer = 6;
constexpr int kRounds = 10;
constexpr int kPool = 24;
constexpr int kLines = 3;

QString invoiceNumber(int n)
{
    return QStringLiteral("P%1").arg(n, 3, 10, QChar(u'0'));
}

// An invoice of kLines lines whose goods codes name the client that sent it.
QCborMap invoiceApply(const QString &xsdid, int client)
{
    QCborArray lines;
    for (int l = 0; l < kLines; ++l)
        lines.append(QCborMap{{k("id"), 2 + l},
                              {k("kind"), QStringLiteral("insert")},
                              {k("new"), QCborArray{xsdid, QStringLiteral("C%1").arg(client), QStringLiteral("货品"), {}, {}, l + 1, 2.5, (l + 1) * 2.5}}});
    const QCborMap header{{k("id"), 1},
                          {k("kind"), QStringLiteral("insert")},
                          {k("new"), QCborArray{xsdid, QStringLiteral("2025-07-01"), QStringLiteral("K01"), QStringLiteral("客户"),
                                                {}, {}, QStringLiteral("张三"), {}, false}},
                          {k("details"), lines}};
    const QCborMap delta{{k("fields"), QCborArray{"xsdid", "rq", "khid", "khname", "ywyid", "ywyname", "username", "shrname", "ischeck"}},
                         {k("detailField"), QStringLiteral("ADOQueryxsdzb")},
                         {k("detailFields"), QCborArray{"xsdid", "chid", "chname", "ggxh", "jldw", "quantity1", "price1", "money1"}},
                         {k("changes"), QCborArray{header}}};
    return QCborMap{{k("op"), proto::op::ApplyUpdates}, {k("provider"), QStringLiteral("DataSetProviderxsdtb")},
                    {k("delta"), delta}, {k("maxErrors"), -1}};
}

} // namespace

class tst_MultiServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        currentBackend() = backend;
    }
    void collidingInvoicesAreStoredOnce();
    void servesAgainAfterDatabaseRestart();
};

void tst_MultiServer::collidingInvoicesAreStoredOnce()
{
    TestServer first;
    const QString location = first.options.databasePath;
    {
        // The customer and goods the invoices name: the database refuses codes it does not hold.
        auto db = Database::open(location);
        db->execute(QStringLiteral("insert into kh (khid, khname) values ('K01', '客户')"));
        db->execute(QStringLiteral("insert into chfl (chflid, chflname) values ('01', '类'), ('01-001', '小类')"));
        for (int c = 0; c < kServers * kClientsPerServer; ++c)
            db->execute(QStringLiteral("insert into ch (chid, chflid) values ('C%1', '01-001')").arg(c));
    }
    TestServer second([&](ServerOptions &options) { options.databasePath = location; });
    TestServer *servers[kServers] = {&first, &second};

    std::vector<std::unique_ptr<RawClient>> clients;
    for (int c = 0; c < kServers * kClientsPerServer; ++c) {
        clients.push_back(std::make_unique<RawClient>(servers[c % kServers]->port()));
        QVERIFY(clients.back()->open(c % 2));
        const QCborArray identity{QStringLiteral("PC%1").arg(c), QStringLiteral("10.0.0.%1").arg(c), QStringLiteral("张三"),
                                  QStringLiteral("09:00:00")};
        QVERIFY(isOk(clients.back()->call(QStringLiteral("AddUser"), identity)));
    }
    // Each server's console lists its own clients only.
    for (int s = 0; s < kServers; ++s) {
        const QList<ClientEntry> listed = servers[s]->registry.entries();
        QCOMPARE(listed.size(), kClientsPerServer);
        for (const ClientEntry &entry : listed)
            QCOMPARE(entry.host.mid(2).toInt() % kServers, s);
    }

    // Clients 2k and 2k+1 sit on different servers and send the same number in the
    // same round; over the rounds every number comes up several times.
    QHash<QString, int> attempts;
    QHash<QString, QList<int>> winners;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        QList<QString> sent;
        for (int c = 0; c < int(clients.size()); ++c) {
            const QString xsdid = invoiceNumber((round * 7 + c / 2) % kPool);
            sent.append(xsdid);
            ++attempts[xsdid];
            clients[c]->send(invoiceApply(xsdid, c));
        }
        for (int c = 0; c < int(clients.size()); ++c) {
            const std::optional<QCborMap> answer = clients[c]->next(60000);
            QVERIFY2(answer.has_value(), "no answer to an apply");
            QVERIFY2(isOk(*answer), qPrintable(errorOf(*answer)));
            const qint64 errors = answer->value(k("errorCount")).toInteger();
            if (errors == 0) {
                winners[sent[c]].append(c);
            } else {
                // A refused header takes its lines with it: 1 + kLines failures.
                QCOMPARE(errors, qint64(1 + kLines));
                ++refused;
            }
        }
    }

    auto db = first.openDatabase();
    const QString byNumber = QStringLiteral(
        "select t.xsdid, count(z.xsdid), min(z.chid), max(z.chid) from xsdtb t left join xsdzb z on z.xsdid = t.xsdid "
        "group by t.xsdid order by t.xsdid");
    auto rows = db->prepare(byNumber);
    QSet<QString> stored;
    while (rows->next()) {
        const QString xsdid = rows->value(0).toString();
        stored.insert(xsdid);
        QVERIFY2(winners.value(xsdid).size() == 1, qPrintable(xsdid + QStringLiteral(" has not exactly one winner")));
        QCOMPARE(rows->value(1).toLongLong(), qint64(kLines));
        const QString owner = QStringLiteral("C%1").arg(winners.value(xsdid).first());
        QCOMPARE(rows->value(2).toString(), owner);
        QCOMPARE(rows->value(3).toString(), owner);
    }
    QCOMPARE(stored.size(), qsizetype(attempts.size()));
    int total = 0;
    for (int n : std::as_const(attempts))
        total += n;
    QCOMPARE(refused, total - int(stored.size()));
    QVERIFY(refused > 0); // the pool did make numbers collide
}

void tst_MultiServer::servesAgainAfterDatabaseRestart()
{
    if (currentBackend() != u"postgresql")
        QSKIP("an embedded database has no server to restart");
    TestServer server;
    {
        auto db = Database::open(server.options.databasePath);
        db->execute(QStringLiteral("insert into kh (khid, khname) values ('K01', '客户')"));
        db->execute(QStringLiteral("insert into chfl (chflid, chflname) values ('01', '类'), ('01-001', '小类')"));
        db->execute(QStringLiteral("insert into ch (chid, chflid) values ('C0', '01-001')"));
    }
    RawClient client(server.port());
    QVERIFY(client.open());
    const QString provider = QStringLiteral("DataSetProviderxsdtb");
    const QString everyInvoice = QStringLiteral("select * from xsdtb");
    QString error;
    QVERIFY2(client.fetchRows(provider, everyInvoice, &error), qPrintable(error));

    PgCluster::shared().stop();
    // The first request meets the lost link, the next finds nobody to reconnect to:
    // both are refused in words an operator can act on, and the client stays connected.
    for (int attempt = 0; attempt < 2; ++attempt) {
        error.clear();
        QVERIFY(!client.fetchRows(provider, everyInvoice, &error));
        QVERIFY2(error.contains(QStringLiteral("数据库服务器")), qPrintable(error));
    }
    const QCborMap refused = client.request(invoiceApply(QStringLiteral("R001"), 0), 60000);
    QVERIFY(!isOk(refused));
    QVERIFY2(errorOf(refused).contains(QStringLiteral("数据库服务器")), qPrintable(errorOf(refused)));
    QCOMPARE(client.socket().state(), QAbstractSocket::ConnectedState);

    PgCluster::shared().start();
    const QCborMap saved = client.request(invoiceApply(QStringLiteral("R001"), 0), 60000);
    QVERIFY2(isOk(saved), qPrintable(errorOf(saved)));
    QCOMPARE(saved.value(k("errorCount")).toInteger(), 0);
    const std::optional<QList<QCborArray>> rows = client.fetchRows(provider, everyInvoice, &error);
    QVERIFY2(rows, qPrintable(error));
    QCOMPARE(rows->size(), 1);
    RawClient newcomer(server.port());
    QVERIFY(newcomer.open(1));
}

QTEST_GUILESS_MAIN(tst_MultiServer)
#include "tst_multiserver.moc"
