// The client's reading of fetch answers and whole answers: well-formed series, and a
// table of malformed ones that must end the connection (ProtocolError), end the
// request with the server's message (AppError), or reach the sink intact.
#include "Answers.h"
#include "CborCursor.h"
#include "Error.h"
#include "FetchAnswer.h"
#include "Requests.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QtTest>

namespace {
QLatin1StringView k(const char *name) { return QLatin1StringView(name); }
QByteArray enc(const QCborMap &map) { return map.toCborValue().toCbor(); }

const QCborArray kFields{QCborMap{{k("name"), QStringLiteral("khid")}, {k("type"), QStringLiteral("string")},
                                  {k("size"), 10}, {k("required"), true}},
                         QCborMap{{k("name"), QStringLiteral("je")}, {k("type"), QStringLiteral("float")},
                                  {k("size"), 0}, {k("required"), false}}};

QCborArray rows(int from, int count)
{
    QCborArray list;
    for (int i = from; i < from + count; ++i)
        list.append(QCborArray{QStringLiteral("K%1").arg(i), i * 1.5});
    return list;
}

QByteArray first(const QCborArray &rowList, bool more)
{
    return enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), rowList}, {k("more"), more}});
}

// A first frame whose rows are given as raw bytes, for encodings QCborArray never
// writes: indefinite lengths, text in chunks, reserved heads.
QByteArray firstRaw(const QByteArray &rowBytes, bool indefiniteMap = false)
{
    auto key = [](const char *name) { return QCborValue(QString::fromLatin1(name)).toCbor(); };
    QByteArray out(1, indefiniteMap ? char(0xbf) : char(0xa3));
    out += key("ok") + QCborValue(true).toCbor() + key("fields") + QCborValue(kFields).toCbor() + key("rows") + rowBytes;
    if (indefiniteMap)
        out += char(0xff);
    return out;
}

QByteArray next(const QCborArray &rowList, bool more)
{
    return enc({{k("rows"), rowList}, {k("more"), more}});
}

// Keeps what it is given; reads each row the way the data layer does (an array of
// cells) and can be told to give up at one row, as a dataset does on a local failure.
class RecordingSink : public FetchSink {
public:
    explicit RecordingSink(int failAtRow = -1) : m_failAtRow(failAtRow) {}
    QList<FieldDef> fields;
    int beginCalls = 0;
    QStringList keys;

    void beginFetch(const QList<FieldDef> &defs) override
    {
        fields = defs;
        ++beginCalls;
    }
    void readRow(CborCursor &cursor) override
    {
        if (!cursor.isArray())
            throw ProtocolError(QStringLiteral("记录不是数组"));
        if (keys.size() == m_failAtRow) {
            cursor.enterContainer(CborCursor::Array); // give up half-way through the row
            throw AppError(QStringLiteral("本地失败"));
        }
        const QCborArray row = QCborValue::fromCbor(cursor.readRawItem().toByteArray()).toArray();
        if (row.size() != fields.size())
            throw ProtocolError(QStringLiteral("字段个数不符"));
        keys.append(row.at(0).toString());
    }

private:
    int m_failAtRow;
};

enum class Outcome { Rows, Protocol, Refused };
} // namespace
Q_DECLARE_METATYPE(Outcome)

class TestFetchAnswer : public QObject {
    Q_OBJECT
private slots:
    void fetchSeries_data();
    void fetchSeries();
    void sinkFailureKeepsInStep();
    void wholeAnswers_data();
    void wholeAnswers();
    void applyRequestIsOneMap();
};

void TestFetchAnswer::fetchSeries_data()
{
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("rowsDelivered");
    QTest::addColumn<QString>("message");

    const QByteArray good = first(rows(0, 2), false);
    QTest::newRow("one frame") << QList<QByteArray>{good} << Outcome::Rows << 2 << QString();
    QTest::newRow("three frames") << QList<QByteArray>{first(rows(0, 2), true), next(rows(2, 3), true), next(rows(5, 1), false)}
                                  << Outcome::Rows << 6 << QString();
    QTest::newRow("no rows at all") << QList<QByteArray>{first({}, false)} << Outcome::Rows << 0 << QString();
    QTest::newRow("rows before fields")
        << QList<QByteArray>{enc({{k("rows"), rows(0, 3)}, {k("more"), false}, {k("fields"), kFields}, {k("ok"), true}})}
        << Outcome::Rows << 3 << QString();
    // Indefinite map, rows array and row, and a key split into two chunks.
    const QByteArray row0 = QByteArray::fromHex("9f7f614b6130ff") + QCborValue(0.0).toCbor() + QByteArray::fromHex("ff");
    const QByteArray row1 = QCborValue(QCborArray{QStringLiteral("K1"), 1.5}).toCbor();
    QTest::newRow("indefinite lengths and text in chunks")
        << QList<QByteArray>{firstRaw(QByteArray::fromHex("9f") + row0 + row1 + QByteArray::fromHex("ff"), true)}
        << Outcome::Rows << 2 << QString();
    QTest::newRow("more left out ends the series")
        << QList<QByteArray>{enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), rows(0, 1)}})} << Outcome::Rows << 1
        << QString();

    QTest::newRow("refused at once") << QList<QByteArray>{enc({{k("ok"), false}, {k("error"), QStringLiteral("请先登录")}})}
                                     << Outcome::Refused << 0 << QStringLiteral("请先登录");
    QTest::newRow("refused after a frame")
        << QList<QByteArray>{first(rows(0, 2), true), enc({{k("ok"), false}, {k("error"), QStringLiteral("磁盘已满")}})}
        << Outcome::Refused << 2 << QStringLiteral("磁盘已满");
    QTest::newRow("refused without a message") << QList<QByteArray>{enc({{k("ok"), false}})} << Outcome::Refused << 0
                                               << QStringLiteral("服务器拒绝了请求");

    auto bad = [](const char *name, const QList<QByteArray> &frames, int delivered = 0) {
        QTest::newRow(name) << frames << Outcome::Protocol << delivered << QString();
    };
    bad("rows and no fields", {enc({{k("ok"), true}, {k("rows"), rows(0, 1)}, {k("more"), false}})});
    bad("neither rows nor fields", {enc({{k("ok"), true}, {k("more"), false}})});
    // Rows stream into the sink as they are read; a fault found later in the same
    // answer still fails the whole fetch, and the caller drops what it received.
    bad("first frame without ok", {enc({{k("fields"), kFields}, {k("rows"), rows(0, 1)}, {k("more"), false}})}, 1);
    bad("ok as text", {enc({{k("ok"), QStringLiteral("true")}, {k("fields"), kFields}, {k("rows"), QCborArray{}}})});
    bad("more as integer", {enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{}}, {k("more"), 1}})});
    bad("error as integer", {enc({{k("ok"), false}, {k("error"), 7}})});
    bad("rows as a map", {enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborMap{{k("a"), 1}}}})});
    bad("row not an array", {enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{7}}})});
    bad("row with a cell too few", {enc({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{QCborArray{QStringLiteral("K")}}}})});
    bad("fields not a list", {enc({{k("ok"), true}, {k("fields"), QStringLiteral("khid")}, {k("rows"), QCborArray{}}})});
    bad("fields again in a later frame",
        {first(rows(0, 1), true), enc({{k("fields"), kFields}, {k("rows"), rows(1, 1)}, {k("more"), false}})}, 1);
    bad("key not text", {enc({{k("ok"), true}, {k("fields"), kFields}, {1, QCborArray{}}})});
    bad("not a map", {QCborValue(QCborArray{1, 2}).toCbor()});
    bad("bytes after the map", {good + QCborValue(1).toCbor()}, 2);
    bad("frame cut short", {good.left(good.size() - 3)}, 2);
    bad("frame cut inside a row", {good.left(good.size() - 12)}, 1);
    bad("continuation cut short", {first(rows(0, 2), true), next(rows(2, 2), false).chopped(1)}, 4);
    bad("empty payload", {QByteArray()});
    bad("reserved head in a row", {firstRaw(QByteArray::fromHex("81821c"))});
    bad("row count beyond the bytes", {firstRaw(QByteArray::fromHex("9b7fffffffffffffff"))});
    bad("break inside a row of known length", {firstRaw(QByteArray::fromHex("8182614bff"))});
    bad("chunk of another type in a text", {firstRaw(QByteArray::fromHex("81827f41aaff00"))});
}

void TestFetchAnswer::fetchSeries()
{
    QFETCH(QList<QByteArray>, frames);
    QFETCH(Outcome, outcome);
    QFETCH(int, rowsDelivered);
    QFETCH(QString, message);

    RecordingSink sink;
    FetchAnswerReader reader(sink);
    Outcome got = Outcome::Rows;
    QString gotMessage;
    qsizetype used = 0;
    try {
        bool more = true;
        while (more) {
            QVERIFY2(used < frames.size(), "the reader asked for a frame after the last");
            more = reader.read(frames.at(used++));
        }
    } catch (const ProtocolError &) {
        got = Outcome::Protocol;
    } catch (const AppError &e) {
        got = Outcome::Refused;
        gotMessage = e.message();
    }
    QCOMPARE(got, outcome);
    QCOMPARE(used, frames.size()); // every frame read, none asked for beyond the last
    QCOMPARE(sink.keys.size(), rowsDelivered);
    for (int i = 0; i < sink.keys.size(); ++i)
        QCOMPARE(sink.keys.at(i), QStringLiteral("K%1").arg(i)); // in order, none twice
    QVERIFY(sink.beginCalls <= 1);
    if (outcome == Outcome::Rows)
        QCOMPARE(sink.fields.size(), 2);
    if (outcome == Outcome::Refused)
        QCOMPARE(gotMessage, message);
}

void TestFetchAnswer::sinkFailureKeepsInStep()
{
    // The sink gives up in the middle of the second row of the first frame: the rest of
    // that frame and the following frames are still read (the server sends them anyway),
    // and the sink's own error arrives with the last one.
    for (const bool rowsFirst : {false, true}) {
        RecordingSink sink(1);
        FetchAnswerReader reader(sink);
        const QByteArray frame1 = rowsFirst
            ? enc({{k("rows"), rows(0, 3)}, {k("more"), true}, {k("fields"), kFields}, {k("ok"), true}})
            : first(rows(0, 3), true);
        QVERIFY(reader.read(frame1));
        QVERIFY(reader.read(next(rows(3, 2), true)));
        QVERIFY_THROWS_EXCEPTION(AppError, reader.read(next(rows(5, 1), false)));
        QCOMPARE(sink.keys, QStringList{QStringLiteral("K0")});
    }
    // A refusal after the sink gave up still ends the series.
    RecordingSink sink(0);
    FetchAnswerReader reader(sink);
    QVERIFY(reader.read(first(rows(0, 1), true)));
    QVERIFY_THROWS_EXCEPTION(AppError, reader.read(enc({{k("ok"), false}, {k("error"), QStringLiteral("x")}})));
}

void TestFetchAnswer::wholeAnswers_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");
    const QByteArray ok = enc({{k("ok"), true}, {k("rowsAffected"), 3}});
    QTest::newRow("ok") << ok << Outcome::Rows << QString();
    QTest::newRow("refused") << enc({{k("ok"), false}, {k("error"), QStringLiteral("口令不正确")}}) << Outcome::Refused
                             << QStringLiteral("口令不正确");
    QTest::newRow("ok missing") << enc({{k("rowsAffected"), 3}}) << Outcome::Protocol << QString();
    QTest::newRow("ok as integer") << enc({{k("ok"), 1}}) << Outcome::Protocol << QString();
    QTest::newRow("not a map") << QCborValue(true).toCbor() << Outcome::Protocol << QString();
    QTest::newRow("bytes after the map") << ok + ok << Outcome::Protocol << QString();
    QTest::newRow("cut short") << ok.chopped(1) << Outcome::Protocol << QString();
}

void TestFetchAnswer::wholeAnswers()
{
    QFETCH(QByteArray, payload);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    try {
        const QCborMap answer = readAnswer(payload);
        QCOMPARE(outcome, Outcome::Rows);
        QCOMPARE(answer.value(k("rowsAffected")).toInteger(), 3);
    } catch (const ProtocolError &) {
        QCOMPARE(outcome, Outcome::Protocol);
    } catch (const AppError &e) {
        QCOMPARE(outcome, Outcome::Refused);
        QCOMPARE(e.message(), message);
    }
}

void TestFetchAnswer::applyRequestIsOneMap()
{
    // The apply request is assembled from the change log's own bytes: it must still be
    // exactly one map holding all four entries.
    Delta delta;
    delta.fields = QStringList{QStringLiteral("khid"), QStringLiteral("khname")};
    DeltaChange change;
    change.id = 1;
    change.kind = DeltaChange::Kind::Insert;
    change.newValues = QVariantList{QStringLiteral("K1"), QStringLiteral("客户")};
    delta.changes.append(change);
    const QByteArray payload = requests::applyUpdates(QStringLiteral("DataSetProviderkh"), delta, -1);
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(payload, &error);
    QCOMPARE(error.error, QCborError::NoError);
    QCOMPARE(value.toCbor().size(), payload.size());
    const QCborMap map = value.toMap();
    QCOMPARE(map.size(), 4);
    QCOMPARE(map.value(k("op")).toString(), QStringLiteral("applyUpdates"));
    QCOMPARE(map.value(k("provider")).toString(), QStringLiteral("DataSetProviderkh"));
    QCOMPARE(map.value(k("maxErrors")).toInteger(), -1);
    QCOMPARE(readDelta(QByteArrayView(map.value(k("delta")).toCbor())), delta);
}

QTEST_GUILESS_MAIN(TestFetchAnswer)
#include "tst_fetchanswer.moc"
