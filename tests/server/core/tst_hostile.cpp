// Hostile traffic against a real server on 127.0.0.1: oversized and deeply built
// requests, work asked for before login, silent and surplus connections. Each case
// must be refused cleanly while the server keeps serving a bystander.
#include "NetFixture.h"
#include "Requests.h"

#include <sys/resource.h>

using namespace net;

namespace {
// A change log whose change list holds `count` empty maps.
QByteArray emptyChanges(int count)
{
    // An empty map takes one byte in CBOR, so 1 << 20 of them make a payload of about 1 MiB, while
    // each costs more than that byte once it is decoded into an object of its own.
    QCborArray changes;
    for (int i = 0; i < count; ++i)
        changes.append(QCborMap());
    const QCborMap delta{{k("fields"), QCborArray{QStringLiteral("khid")}}, {k("changes"), changes}};
    return QCborMap{{k("op"), proto::op::ApplyUpdates}, {k("provider"), QStringLiteral("DataSetProviderkh")},
                    {k("maxErrors"), 0}, {k("delta"), delta}}
        .toCborValue()
        .toCbor();
}

// Lists user1 under the aliases u0, u1 and so on with no join condition, so the result grows as a
// power: r rows and 40 ways give r^40 combinations. Needs at least two ways, because the selected
// columns name both u0 and u1.
QString selfJoin(int ways)
{
    QStringList from, where;
    for (int i = 0; i < ways; ++i)
        from << QStringLiteral("user1 u%1").arg(i);
    return QStringLiteral("select u0.username || u1.username from %1").arg(from.join(QStringLiteral(", ")));
}

// ru_maxrss is the high-water mark of the whole process, counted in kilobytes on Linux. It never
// falls, so the difference of two readings is growth past the earlier peak, not the memory in use.
qint64 peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool bystanderServed(quint16 port)
{
    RawClient bystander(port);
    if (!bystander.open(1))
        return false;
    return bystander.fetchRows(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh")).has_value();
}
} // namespace

class tst_Hostile : public QObject {
    Q_OBJECT
private slots:
    void hostileRequests_data();
    void hostileRequests();
    void silentConnectionsAreClosed_data();
    void silentConnectionsAreClosed();
    void connectionCapRefusesCleanly();
    void answerBeyondTheClientsLimit();
};

void tst_Hostile::hostileRequests_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("connectionEnds");
    QTest::addColumn<QString>("errorContains");

    const QByteArray names = QCborMap{{k("op"), proto::op::GetRecords}, {k("provider"), QStringLiteral("DataSetProviderhz")},
                                      {k("commandText"), selfJoin(40)}}.toCborValue().toCbor();
    QTest::newRow("forty-way join before login") << false << names << false << QStringLiteral("请先登录");
    QTest::newRow("other reading of user1 before login")
        << false
        << requests::getRecords(QStringLiteral("DataSetProviderhz"), QStringLiteral("select username from user1 where 1=1"), {})
        << false << QStringLiteral("请先登录");
    // The 524,288 letters take one byte each in CBOR text, so the frame comes out just over 512
    // KiB with the method and password added.
    QTest::newRow("a 512 KiB frame before login")
        << false << requests::call(QStringLiteral("Login"), {QString(1 << 19, u'x'), QStringLiteral("p")}) << true
        << QStringLiteral("数据帧过大");
    QTest::newRow("a 1 MiB change log of empty changes") << true << emptyChanges(1 << 20) << true
                                                        << QStringLiteral("变更日志过大");

    QCborMap wide{{k("op"), proto::op::GetProviderNames}};
    for (int i = 0; i < 80000; ++i)
        wide.insert(QStringLiteral("k%1").arg(i), i);
    QTest::newRow("a map of 80,000 keys") << true << wide.toCborValue().toCbor() << true << QStringLiteral("条目过多");

    // Sent after login, this payload is only about 300 KB; it is the number of entries, not the
    // size in bytes, that gets it refused.
    QCborArray args;
    for (int i = 0; i < 300000; ++i)
        args.append(QCborMap());
    QTest::newRow("an array of 300,000 empty maps")
        << true << QCborMap{{k("op"), proto::op::Call}, {k("method"), QStringLiteral("GetSysTime")}, {k("args"), args}}.toCborValue().toCbor()
        << true << QStringLiteral("条目过多");

    // hex() writes two characters for each byte, so 20,000,000 zero bytes become a value of
    // 40,000,000 characters. The request itself is tiny and well formed, and the connection is
    // expected to stay open.
    QTest::newRow("a value of 40 MB")
        << true << requests::getRecords(QStringLiteral("DataSetProviderhz"), QStringLiteral("select hex(zeroblob(20000000))"), {})
        << false << QStringLiteral("数据值过大");

    QString markers = QStringLiteral("select khid from kh where khid in (");
    for (int i = 0; i < 100000; ++i)
        markers += QStringLiteral(":p%1,").arg(i);
    markers += QStringLiteral("'x')");
    QTest::newRow("100,000 markers") << true << requests::getRecords(QStringLiteral("DataSetProviderkh"), markers, {})
                                     << false << QString();
    // 5,000 stays under the general limit on entries and so reaches the separate one on
    // parameters; the 100,000 below run into the entry limit first. Neither depends on the
    // statement, which uses p1 alone.
    ParamList params;
    for (int i = 0; i < 5000; ++i)
        params.append({QStringLiteral("p%1").arg(i), i});
    QTest::newRow("5,000 parameters")
        << true << requests::getRecords(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh where khid = :p1"), params)
        << true << QStringLiteral("参数过多");
    params.clear();
    for (int i = 0; i < 100000; ++i)
        params.append({QStringLiteral("p%1").arg(i), i});
    QTest::newRow("100,000 parameters")
        << true << requests::getRecords(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh where khid = :p1"), params)
        << true << QStringLiteral("条目过多");
}

void tst_Hostile::hostileRequests()
{
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, payload);
    QFETCH(bool, connectionEnds);
    QFETCH(QString, errorContains);

    TestServer server;
    // Read after the server has started, so that its start-up memory is not charged to the
    // request.
    const qint64 peakBefore = peakKilobytes();
    RawClient client(server.port());
    QVERIFY(loggedIn ? client.open() : isOk(client.hello()));
    client.sendPayload(payload);
    const std::optional<QCborMap> answer = client.next(60000);
    QVERIFY(answer.has_value());
    QVERIFY(!isOk(*answer));
    QVERIFY2(errorOf(*answer).contains(errorContains), qPrintable(errorOf(*answer)));
    // The refusal has already been read at this point: a request that ends the connection must
    // still get its answer before the close.
    if (connectionEnds) {
        QVERIFY(client.waitClosed());
    } else {
        // The conversation goes on.
        QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QString()})));
    }
    // Memory grows with the request's size, not by a multiple of a hundred.
    const qint64 grownKb = peakKilobytes() - peakBefore;
    // The limit is 64 MiB for client and server together, since both run in this process.
    QVERIFY2(grownKb < 64 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKb)));
    QVERIFY(bystanderServed(server.port()));
}

void tst_Hostile::silentConnectionsAreClosed_data()
{
    QTest::addColumn<bool>("sayHello");
    QTest::addColumn<QString>("message");
    QTest::newRow("no handshake") << false << QStringLiteral("未及时握手");
    QTest::newRow("no login") << true << QStringLiteral("未登录");
}

void tst_Hostile::silentConnectionsAreClosed()
{
    QFETCH(bool, sayHello);
    QFETCH(QString, message);
    // Both limits drop to 300 ms so that the test need not wait long; the bystander at the end has
    // to log in under the same limits.
    TestServer server([](ServerOptions &options) {
        options.handshakeTimeoutMs = 300;
        options.preLoginIdleMs = 300;
    });
    RawClient client(server.port());
    if (sayHello)
        QVERIFY(isOk(client.hello()));
    else
        client.sendRaw(QByteArray(2, '\0')); // half a frame header, then nothing
    // Nothing was asked, so this message comes from the server on its own when the time is up.
    const std::optional<QCborMap> answer = client.next();
    QVERIFY(answer.has_value());
    QVERIFY2(errorOf(*answer).contains(message), qPrintable(errorOf(*answer)));
    QVERIFY(client.waitClosed());
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 0; }));
    QVERIFY(bystanderServed(server.port()));
}

void tst_Hostile::connectionCapRefusesCleanly()
{
    TestServer server([](ServerOptions &options) { options.maxConnections = 2; });
    QCOMPARE(server.listener->connectionCap(), 2);
    auto first = std::make_unique<RawClient>(server.port());
    RawClient second(server.port());
    QVERIFY(first->open());
    // A connection that has only shaken hands takes a place just as a logged-in one does.
    QVERIFY(isOk(second.hello()));
    // Without this wait the third connection could arrive before the first two are counted and be
    // let in.
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 2; }));

    RawClient third(server.port());
    const std::optional<QCborMap> refusal = third.next();
    QVERIFY(refusal.has_value());
    QVERIFY2(errorOf(*refusal).contains(QStringLiteral("连接数已达上限")), qPrintable(errorOf(*refusal)));
    QVERIFY(third.waitClosed());

    // The ones inside are untouched, and a place freed is a place taken.
    QVERIFY(first->fetchRows(QStringLiteral("DataSetProviderkh"), QStringLiteral("select * from kh")).has_value());
    // Held by pointer so that it can be closed here, in mid-test. The count drops only once the
    // server has noticed, hence the wait before the next client asks for the place.
    first.reset();
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 1; }));
    QVERIFY(bystanderServed(server.port()));
}

void tst_Hostile::answerBeyondTheClientsLimit()
{
    TestServer server;
    RawClient client(server.port());
    QVERIFY(client.open());
    // Six values of 30 MB in one row: the fetch stops once the row outgrows what one
    // answer may carry, before the last value is added.
    QStringList columns;
    // Each value is 30,000,000 characters, under the 40,000,000 that is refused by itself in
    // hostileRequests, so it is the sum, 180,000,000 in all, that is too much.
    for (int i = 0; i < 6; ++i)
        columns << QStringLiteral("hex(zeroblob(15000000)) as c%1").arg(i);
    client.sendPayload(requests::getRecords(QStringLiteral("DataSetProviderhz"),
                                            QStringLiteral("select ") + columns.join(u','), {}));
    // Making 180 MB of text takes a while on a loaded machine.
    const std::optional<QCborMap> answer = client.next(120000);
    QVERIFY(answer.has_value());
    QVERIFY(!isOk(*answer));
    QVERIFY2(errorOf(*answer).contains(QStringLiteral("过大")), qPrintable(errorOf(*answer)));
    QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QString()})));
}

QTEST_GUILESS_MAIN(tst_Hostile)
#include "tst_hostile.moc"
