// The list of connected clients: AddUser/DelUser rules, changes from many connection
// threads at once, and the text form of the arguments that arrive over the wire.
#include "NetFixture.h"

#include <QSignalSpy>
#include <QThread>

using namespace net;

// Lets QVariant hold a ClientEntry, which addColumn and QFETCH need for the table-driven test
// below. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ClientEntry)

namespace {
// The texts are read as UTF-8 because the aliases in the tests are Chinese; a Latin-1 reading
// would garble them before they were compared.
ClientEntry entry(const char *host, const char *ip, const char *alias, const char *time)
{
    return {QString::fromUtf8(host), QString::fromUtf8(ip), QString::fromUtf8(alias), QString::fromUtf8(time)};
}

// Positional order of the arguments of AddUser and DelUser: host, address, alias, time.
// argumentTextForms relies on the time being the fourth.
QCborArray argsOf(const ClientEntry &e)
{
    return QCborArray{e.host, e.ip, e.useralias, e.conntime};
}
} // namespace

// Two tests call ConnectionRegistry directly and two go through a TestServer with RawClients, so a
// failure in the latter pair alone points at the wire side rather than at the list.
class tst_Registry : public QObject {
    Q_OBJECT
private slots:
    void delUserRemovesFirstExactMatch_data();
    void delUserRemovesFirstExactMatch();
    void changesFromManyThreadsAllArrive();
    void clientsRegisterOverTheWire();
    void argumentTextForms_data();
    void argumentTextForms();
};

// A removedRow of -1 means that nothing matches: the list stays as it was and no signal is
// expected.
void tst_Registry::delUserRemovesFirstExactMatch_data()
{
    QTest::addColumn<QList<ClientEntry>>("before");
    QTest::addColumn<ClientEntry>("removed");
    QTest::addColumn<int>("removedRow");
    QTest::addColumn<QList<ClientEntry>>("after");
    const ClientEntry a = entry("PC-A", "192.168.0.5", "张三", "10:23:45");
    const ClientEntry b = entry("PC-B", "192.168.0.6", "李四", "10:24:00");
    const ClientEntry admin = entry("PC-A", "192.168.0.5", "Admin", "10:23:45");
    // Removing a from {a, b, a} must leave {b, a}. Taking the last match instead would leave {a,
    // b}, so the order of what remains shows which one went.
    QTest::newRow("two identical rows: only the first goes") << QList{a, b, a} << a << 0 << QList{b, a};
    // The admin row shares host, address and time with a and differs in the alias alone, so it
    // must survive as a row of its own.
    QTest::newRow("the row of an earlier AddUser") << QList{a, b, admin} << b << 1 << QList{a, admin};
    QTest::newRow("operator differs in letter case") << QList{admin} << entry("PC-A", "192.168.0.5", "admin", "10:23:45")
                                                     << -1 << QList{admin};
    QTest::newRow("time differs") << QList{a} << entry("PC-A", "192.168.0.5", "张三", "10:23:46") << -1 << QList{a};
    QTest::newRow("empty list") << QList<ClientEntry>{} << a << -1 << QList<ClientEntry>{};
    // Empty host and address are compared like other texts. They are not wildcards, so row 0 goes
    // and a stays.
    QTest::newRow("empty texts are values too") << QList{entry("", "", "张三", "1"), a} << entry("", "", "张三", "1") << 0
                                                << QList{a};
}

void tst_Registry::delUserRemovesFirstExactMatch()
{
    QFETCH(QList<ClientEntry>, before);
    QFETCH(ClientEntry, removed);
    QFETCH(int, removedRow);
    QFETCH(QList<ClientEntry>, after);
    ConnectionRegistry registry;
    for (const ClientEntry &e : before)
        registry.addUser(e);
    QCOMPARE(registry.entries(), before);
    // The spy is created after the list is filled and before the removal, so it records just what
    // delUser emits.
    QSignalSpy spy(&registry, &ConnectionRegistry::userRemoved);
    registry.delUser(removed);
    QCOMPARE(registry.entries(), after);
    QCOMPARE(spy.size(), removedRow < 0 ? 0 : 1);
    // The second argument of userRemoved is the row the entry had before it was removed, for
    // example 1 for b in {a, b, admin}.
    if (removedRow >= 0)
        QCOMPARE(spy.at(0).at(1).toInt(), removedRow);
}

void tst_Registry::changesFromManyThreadsAllArrive()
{
    ConnectionRegistry registry;
    constexpr int kThreads = 8, kEach = 50;
    std::atomic_int done = 0;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // registry and the counter are shared by reference and must outlive the threads.
        threads << QThread::create([&registry, &done, t] {
            for (int i = 0; i < kEach; ++i)
                registry.addUser({QStringLiteral("T%1").arg(t), {}, {}, QString::number(i)});
            // Every thread removes its own first row again.
            registry.delUser({QStringLiteral("T%1").arg(t), {}, {}, QStringLiteral("0")});
            // Counted after the removal, so a full count means that both the additions and the
            // removals have returned.
            ++done;
        });
        threads.last()->start();
    }
    QVERIFY(waitUntil([&] { return done.load() == kThreads; }));
    for (QThread *thread : threads) {
        // The counter is raised inside the thread's function, so the thread may still be
        // finishing. It has to end before the delete, since destroying a running QThread aborts
        // the program.
        QVERIFY(thread->wait(kWaitMs));
        delete thread;
    }
    const QList<ClientEntry> entries = registry.entries();
    // 8 threads with 50 rows each, less one removed per thread, leave 8 * 49 = 392.
    QCOMPARE(entries.size(), kThreads * (kEach - 1));
    // Each thread's rows arrived complete and in its own order.
    for (int t = 0; t < kThreads; ++t) {
        QStringList times;
        // Rows of different threads may be interleaved, so they are picked out by host before
        // their order is checked. For T3 the times must read 1, 2, ... 49, as its row 0 was
        // removed.
        for (const ClientEntry &e : entries)
            if (e.host == QStringLiteral("T%1").arg(t))
                times << e.conntime;
        QStringList expected;
        for (int i = 1; i < kEach; ++i)
            expected << QString::number(i);
        QCOMPARE(times, expected);
    }
}

void tst_Registry::clientsRegisterOverTheWire()
{
    TestServer server;
    const ClientEntry same = entry("PC-A", "192.168.0.5", "张三", "10:23:45");
    const ClientEntry other = entry("PC-B", "192.168.0.6", "李四", "10:24:00");
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawClient>(server.port()));
        QVERIFY(clients.back()->open(i % 2));
    }
    // All AddUser calls in flight at once, each on its connection's thread.
    for (size_t i = 0; i < clients.size(); ++i)
        clients[i]->send(QCborMap{{k("op"), proto::op::Call}, {k("method"), QStringLiteral("AddUser")},
                                  {k("args"), argsOf(i == 4 ? other : same)}});
    // Answers are read after the last request has gone out; reading each one straight away would
    // run the calls one after another.
    for (auto &client : clients) {
        const auto answer = client->next();
        QVERIFY(answer && isOk(*answer));
        QCOMPARE(answer->value(k("result")).toBool(), true);
    }
    QCOMPARE(server.registry.entries().size(), 5);
    // Clients 0 to 3 sent the same entry and client 4 the other one. Identical entries are kept as
    // separate rows, not merged.
    QCOMPARE(server.registry.entries().count(same), 4);

    // One DelUser takes away one of the four identical rows, not all of them.
    QVERIFY(isOk(clients[0]->call(QStringLiteral("DelUser"), argsOf(same))));
    QCOMPARE(server.registry.entries().count(same), 3);
    // The method name is accepted in lower case, but the alias carries a trailing space and so
    // matches no row. The call still succeeds and the row stays.
    QVERIFY(isOk(clients[4]->call(QStringLiteral("deluser"), argsOf(entry("PC-B", "192.168.0.6", "李四 ", "10:24:00")))));
    QCOMPARE(server.registry.entries().count(other), 1);

    // Rows stay when connections end without DelUser.
    clients.clear();
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 0; }));
    // Five rows were added and one was removed. The wait above makes sure the connections have
    // really ended before this is checked.
    QCOMPARE(server.registry.entries().size(), 4);
}

void tst_Registry::argumentTextForms_data()
{
    QTest::addColumn<QCborValue>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << QCborValue(QStringLiteral("10:23:45")) << true << QStringLiteral("10:23:45");
    // Empty text is a value and is accepted, while null further down is refused. In Qt a null
    // QString compares equal to an empty one, so QString() serves as the expected text.
    QTest::newRow("empty text") << QCborValue(QString()) << true << QString();
    QTest::newRow("integer") << QCborValue(42) << true << QStringLiteral("42");
    QTest::newRow("negative integer") << QCborValue(-7) << true << QStringLiteral("-7");
    QTest::newRow("float") << QCborValue(1.5) << true << QStringLiteral("1.5");
    // 1e20 is beyond the range of a 64-bit integer, and the usual short form of a double would be
    // 1e+20. The digits must be written out in full.
    QTest::newRow("large float stays plain") << QCborValue(1e20) << true << QStringLiteral("100000000000000000000");
    QTest::newRow("null") << QCborValue(nullptr) << false << QString();
    QTest::newRow("boolean") << QCborValue(true) << false << QString();
    QTest::newRow("bytes") << QCborValue(QByteArray("ab")) << false << QString();
}

void tst_Registry::argumentTextForms()
{
    QFETCH(QCborValue, value);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    TestServer server;
    RawClient client(server.port());
    QVERIFY(client.open());
    // The value under test goes in as the fourth argument, so the text form it was given can be
    // read back from the time of the stored entry.
    const QCborMap answer =
        client.call(QStringLiteral("AddUser"), QCborArray{QStringLiteral("PC"), QStringLiteral("10.0.0.1"), QStringLiteral("张三"), value});
    QCOMPARE(isOk(answer), accepted);
    if (accepted) {
        const ClientEntry expected{QStringLiteral("PC"), QStringLiteral("10.0.0.1"), QStringLiteral("张三"), text};
        QCOMPARE(server.registry.entries(), QList<ClientEntry>{expected});
    } else {
        // The error names the argument counted from one, and the refused call must not leave a
        // partly filled row behind.
        QVERIFY(errorOf(answer).contains(QStringLiteral("第 4 个参数")));
        QVERIFY(server.registry.entries().isEmpty());
    }
    // A failure status leaves the connection working.
    QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QCborValue()})));
    // And a call with too few arguments is a failure status, not a crash.
    QVERIFY(!isOk(client.call(QStringLiteral("DelUser"), QCborArray{QStringLiteral("PC")})));
}

QTEST_GUILESS_MAIN(tst_Registry)
#include "tst_registry.moc"
