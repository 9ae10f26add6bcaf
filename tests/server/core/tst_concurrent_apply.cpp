// Many clients applying at the same moment, each on its own connection thread and
// database connection: every row is stored exactly once, none is lost.
#include "Delta.h"
#include "NetFixture.h"

using namespace net;

class tst_ConcurrentApply : public QObject {
    Q_OBJECT
private slots:
    void everyInsertStoredOnce();
};

namespace {
// Builds one ApplyUpdates request that inserts a single customer. encodeDelta gives CBOR bytes,
// which are parsed back into a QCborValue so that the change log sits in the request as nested
// data, not as a byte string. The entries of newValues follow the order of fields, so a change to
// one list needs the same change to the other.
QCborMap insertCustomer(const QString &khid, qint64 changeId)
{
    Delta delta;
    delta.fields = {QStringLiteral("khid"), QStringLiteral("khname"), QStringLiteral("tel")};
    DeltaChange change;
    change.id = changeId;
    change.kind = DeltaChange::Kind::Insert;
    change.newValues = {khid, QStringLiteral("客户 %1").arg(khid), QStringLiteral("010-1234")};
    delta.changes = {change};
    return QCborMap{{k("op"), proto::op::ApplyUpdates}, {k("provider"), QStringLiteral("DataSetProviderkh")},
                    {k("delta"), QCborValue::fromCbor(encodeDelta(delta))}, {k("maxErrors"), 0}};
}
} // namespace

void tst_ConcurrentApply::everyInsertStoredOnce()
{
    constexpr int kClients = 8, kInserts = 25;
    TestServer server;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.push_back(std::make_unique<RawClient>(server.port()));
        QVERIFY(clients.back()->open(c % 2));
    }
    // Round after round, every client has one apply in flight at once.
    for (int i = 0; i < kInserts; ++i) {
        // All eight sends go out before the first answer is read; reading inside this loop would
        // run the applies one after another. Change ids repeat across clients, as each sends i +
        // 1, while the customer codes differ: client 3 in round 7 sends C3-07 with id 8.
        for (int c = 0; c < kClients; ++c)
            clients[c]->send(insertCustomer(QStringLiteral("C%1-%2").arg(c).arg(i, 2, 10, QLatin1Char('0')), i + 1));
        for (int c = 0; c < kClients; ++c) {
            const std::optional<QCborMap> answer = clients[c]->next();
            QVERIFY2(answer.has_value(), "every apply is answered");
            QVERIFY2(isOk(*answer), qPrintable(errorOf(*answer)));
            const ApplyResult result = applyResultFromCbor(*answer);
            QCOMPARE(result.errorCount, 0);
            QVERIFY(result.committed);
        }
    }

    auto db = server.openDatabase();
    // Grouping by code turns a row stored twice into a count of 2, which a plain select of
    // distinct codes would hide.
    auto statement = db->prepare(QStringLiteral("select khid, count(*) from kh group by khid order by khid"));
    QStringList stored;
    while (statement->next()) {
        QCOMPARE(statement->value(1).toInt(), 1);
        stored << statement->value(0).toString();
    }
    QStringList expected;
    for (int c = 0; c < kClients; ++c)
        for (int i = 0; i < kInserts; ++i)
            expected << QStringLiteral("C%1-%2").arg(c).arg(i, 2, 10, QLatin1Char('0'));
    // The zero-padded round number keeps text order and number order alike: without it C0-10 would
    // sort before C0-2.
    expected.sort();
    QCOMPARE(stored, expected);

    // Each client sees every row, also those written by the others.
    const auto rows = clients[0]->fetchRows(QStringLiteral("DataSetProviderkh"), {});
    QVERIFY(rows.has_value());
    QCOMPARE(rows->size(), kClients * kInserts);
}

QTEST_GUILESS_MAIN(tst_ConcurrentApply)
#include "tst_concurrent_apply.moc"
