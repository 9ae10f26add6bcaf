// Statements that would never end, from a logged-in client of a real server on
// 127.0.0.1: each is stopped at the time limit or when its client leaves, and the
// write lock it held is free again for everybody else.
#include "NetFixture.h"

using namespace net;

namespace {
// Counts for ever; filtered so that it never yields a row.
const QString kEndless = QStringLiteral(
    "with recursive r(n) as (select 1 union all select n + 1 from r) select n from r where n < 0");

QCborMap executeRequest(const QString &commandText)
{
    return QCborMap{{k("op"), proto::op::Execute},
                    {k("provider"), QStringLiteral("DataSetProviderhz")},
                    {k("commandText"), commandText}};
}

QCborMap fetchRequest(const QString &commandText)
{
    return QCborMap{{k("op"), proto::op::GetRecords},
                    {k("provider"), QStringLiteral("DataSetProviderhz")},
                    {k("commandText"), commandText}};
}

// A bystander stores a customer: the write lock is free.
bool bystanderWrites(quint16 port, const QString &code)
{
    RawClient bystander(port);
    if (!bystander.open(1))
        return false;
    const QCborMap answer = bystander.request(
        executeRequest(QStringLiteral("insert into kh (khid, khname) values ('%1', '旁观者')").arg(code)), 30000);
    if (!isOk(answer))
        qWarning("bystander: %s", qPrintable(errorOf(answer)));
    return isOk(answer) && answer.value(k("rowsAffected")).toInteger() == 1;
}
} // namespace

class tst_Runaway : public QObject {
    Q_OBJECT
private slots:
    void stoppedAtTheTimeLimit_data();
    void stoppedAtTheTimeLimit();
    void stoppedWhenTheClientLeaves();
    void stoppedWhenTheServerStops();
};

void tst_Runaway::stoppedAtTheTimeLimit_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::newRow("endless delete holding the write lock")
        << executeRequest(QStringLiteral("delete from kh where khid in (%1)").arg(kEndless));
    QTest::newRow("endless fetch before its first row") << fetchRequest(kEndless);
    QTest::newRow("fetch of endless rows")
        << fetchRequest(QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 from r) select n from r"));
}

void tst_Runaway::stoppedAtTheTimeLimit()
{
    QFETCH(QCborMap, request);
    TestServer server([](ServerOptions &options) { options.statementTimeoutMs = 500; });
    RawClient client(server.port());
    QVERIFY(client.open());
    client.send(request);
    // A fetch may hand out rows before the limit stops it; its error ends the series.
    std::optional<QCborMap> answer;
    do {
        answer = client.next(30000);
    } while (answer && !answer->contains(k("error")) && answer->value(k("more")).toBool());
    QVERIFY(answer.has_value());
    QVERIFY(!isOk(*answer));
    QVERIFY2(errorOf(*answer).contains(QStringLiteral("中止")), qPrintable(errorOf(*answer)));
    // The conversation goes on, and nobody waits for a lock.
    QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QString()})));
    QVERIFY(bystanderWrites(server.port(), QStringLiteral("B1")));
}

void tst_Runaway::stoppedWhenTheClientLeaves()
{
    // No time limit: only the client's leaving can stop the statement.
    TestServer server([](ServerOptions &options) { options.statementTimeoutMs = 0; });
    {
        RawClient client(server.port());
        QVERIFY(client.open());
        client.send(executeRequest(QStringLiteral("delete from kh where khid in (%1)").arg(kEndless)));
        QTest::qWait(300);
    }
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 0; }, 5000));
    QVERIFY(bystanderWrites(server.port(), QStringLiteral("B2")));
}

void tst_Runaway::stoppedWhenTheServerStops()
{
    TestServer server([](ServerOptions &options) { options.statementTimeoutMs = 0; });
    RawClient client(server.port());
    QVERIFY(client.open());
    client.send(executeRequest(QStringLiteral("delete from kh where khid in (%1)").arg(kEndless)));
    QVERIFY(waitUntil([&] { return server.listener->connectionCount() == 1; }));
    QTest::qWait(300);
    QVERIFY2(server.listener->closeAllAndWait(5000), "every connection ended within five seconds");
}

QTEST_GUILESS_MAIN(tst_Runaway)
#include "tst_runaway.moc"
