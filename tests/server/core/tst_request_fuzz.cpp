// Mutated and random requests straight into one logged-in conversation: whatever
// arrives, the server answers with a well-formed map or ends the conversation with a
// protocol error; it never crashes, hangs or lets another kind of error escape.
#include "NetFixture.h"
#include "RequestHandler.h"

#include <QRandomGenerator>

using namespace net;

// Requests go straight into a RequestHandler without a socket, so thousands of them run quickly
// and an escaping exception reaches the test itself instead of a connection's thread.
class tst_RequestFuzz : public QObject {
    Q_OBJECT
private slots:
    void mutatedRequestsAreAnsweredOrRefused();
};

namespace {
// Valid requests as starting points for mutate(). They stay close to what the handler accepts, so
// a small change often gets past the decoder and reaches the code behind it.
QList<QByteArray> seedRequests()
{
    auto encode = [](const QCborMap &map) { return map.toCborValue().toCbor(); };
    // One inserted row whose new values stand in the order of the fields: khid F1, khname 名.
    const QCborMap delta{{k("fields"), QCborArray{QStringLiteral("khid"), QStringLiteral("khname")}},
                         {k("changes"), QCborArray{QCborMap{{k("id"), 1}, {k("kind"), QStringLiteral("insert")},
                                                            {k("new"), QCborArray{QStringLiteral("F1"), QStringLiteral("名")}}}}}};
    return {
        encode({{k("op"), proto::op::GetRecords}, {k("provider"), QStringLiteral("DataSetProviderkh")},
                {k("commandText"), QStringLiteral("select * from kh where khid = :id")},
                {k("params"), QCborArray{QCborMap{{k("name"), QStringLiteral("id")}, {k("value"), QStringLiteral("F1")}}}}}),
        encode({{k("op"), proto::op::ApplyUpdates}, {k("provider"), QStringLiteral("DataSetProviderkh")},
                {k("delta"), delta}, {k("maxErrors"), -1}}),
        encode({{k("op"), proto::op::Call}, {k("method"), QStringLiteral("AddUser")},
                {k("args"), QCborArray{QStringLiteral("h"), QStringLiteral("1.2.3.4"), QStringLiteral("u"), 5}}}),
        encode({{k("op"), proto::op::Call}, {k("method"), QStringLiteral("GetSysTime")}, {k("args"), QCborArray{1}}}),
        encode({{k("op"), proto::op::Execute}, {k("provider"), QStringLiteral("DataSetProviderhz")},
                {k("commandText"), QStringLiteral("update kh set tel = :t")},
                {k("params"), QCborArray{QCborMap{{k("name"), QStringLiteral("t")}, {k("value"), 1.5}}}}}),
        encode({{k("op"), proto::op::GetParams}, {k("provider"), QStringLiteral("DataSetProviderkh")}}),
        encode({{k("op"), proto::op::GetProviderNames}}),
    };
}

QByteArray mutate(QByteArray bytes, QRandomGenerator &random)
{
    // Three times in four a single edit, otherwise two to four. Few edits keep most of the request
    // intact.
    const int edits = random.bounded(4) == 0 ? 2 + int(random.bounded(3)) : 1;
    // Removals can empty the payload. The loop then stops, as there is no position left to choose.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = random.bounded(int(bytes.size()));
        switch (random.bounded(4)) {
        case 0: bytes[at] = char(random.bounded(256)); break;
        // Flips a single bit, for example 0x41 ^ (1 << 1) = 0x43. In CBOR this can change the type
        // or length in an item's head while the rest stays readable.
        case 1: bytes[at] = char(bytes[at] ^ (1 << random.bounded(8))); break;
        // Takes out one to three bytes, or fewer at the end, where QByteArray::remove just cuts
        // off what is left. Lengths declared earlier then no longer fit.
        case 2: bytes.remove(at, 1 + random.bounded(3)); break;
        default: bytes.insert(at, char(random.bounded(256))); break;
        }
    }
    return bytes;
}
} // namespace

void tst_RequestFuzz::mutatedRequestsAreAnsweredOrRefused()
{
    TestServer server; // only for its seeded database and registry
    RequestHandler handler(server.options, &server.registry);
    QList<QByteArray> answers;
    const auto sink = [&answers](const QByteArray &payload) { answers.append(payload); };
    // Hello has to come before Login, and both before the loop: without a logged-in conversation
    // the mutated requests would not get as far into the handler.
    handler.handle(decodeRequest(QCborMap{{k("op"), proto::op::Hello}, {k("version"), proto::kVersion},
                                          {k("progId"), proto::kProgId}, {k("classId"), proto::kClassId}}
                                     .toCborValue().toCbor()), sink);
    const auto &[name, password] = seedOperators().first();
    handler.handle(QCborMap{{k("op"), proto::op::Call}, {k("method"), QStringLiteral("Login")},
                            {k("args"), QCborArray{name, password}}}, sink);
    QVERIFY(handler.state().loggedIn);

    // A fixed seed gives the same sequence of payloads in each run, so a failure can be repeated.
    QRandomGenerator random(20260101);
    const QList<QByteArray> seeds = seedRequests();
    int answered = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        // Every tenth payload is the decimal text of a random number; the others mutate the seeds
        // in turn. With 7 seeds, i = 10 gives garbage and i = 11 mutates seed 11 % 7 = 4.
        const QByteArray payload = i % 10 == 0 ? QByteArray::number(random.generate64()) // plain garbage
                                               : mutate(seeds.at(i % seeds.size()), random);
        // Cleared for each request, so an answer left from the one before cannot pass for an
        // answer to this one.
        answers.clear();
        try {
            // Decoding and handling share the try block, so a ProtocolError from either counts as
            // a refusal. Another type of exception is not caught here and fails the test.
            handler.handle(decodeRequest(payload), sink);
        } catch (const ProtocolError &error) {
            QVERIFY(!error.message().isEmpty());
            ++refused;
            continue;
        }
        ++answered;
        QVERIFY2(!answers.isEmpty(), "every handled request is answered");
        // One request may be answered in several parts. Each part must be a map with a status or
        // with rows.
        for (const QByteArray &answer : answers) {
            const QCborValue value = QCborValue::fromCbor(answer);
            QVERIFY(value.isMap());
            QVERIFY(value.toMap().contains(k("ok")) || value.toMap().contains(k("rows")));
        }
    }
    qInfo("%d requests answered, %d refused as protocol errors", answered, refused);
    // Both paths were taken many times, so the mutations reached past the decoder.
    QVERIFY2(answered > 400 && refused > 400, qPrintable(QStringLiteral("%1 answered, %2 refused").arg(answered).arg(refused)));
}

QTEST_GUILESS_MAIN(tst_RequestFuzz)
#include "tst_request_fuzz.moc"
