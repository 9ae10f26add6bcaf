// Framing, cells, parameter markers and change logs: the pieces both ends share.
#include "Cell.h"
#include "Delta.h"
#include "Error.h"
#include "FieldDef.h"
#include "Frame.h"
#include "Params.h"

#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

class TestCommon : public QObject {
    Q_OBJECT
private slots:
    void frameRoundTripInPieces();
    void frameRejects_data();
    void frameRejects();
    void markers_data();
    void markers();
    void cellsRoundTrip_data();
    void cellsRoundTrip();
    void fieldDefsRoundTrip();
    void deltaRoundTrip();
    void deltaRejects_data();
    void deltaRejects();
    void decodersSurviveGarbage();
};

void TestCommon::frameRoundTripInPieces()
{
    const QByteArray a = "first", b(100000, 'x');
    const QByteArray stream = encodeFrame(a) + encodeFrame(b);
    FrameReader reader;
    QList<QByteArray> got;
    // Feed one byte at a time at first, then the rest: frames must come out whole.
    for (int i = 0; i < 8; ++i) {
        reader.append(stream.mid(i, 1));
        QVERIFY(!reader.next());
    }
    reader.append(stream.mid(8));
    while (auto f = reader.next())
        got.append(*f);
    QCOMPARE(got, (QList<QByteArray>{a, b}));
    QCOMPARE(reader.pending(), 0);
}

void TestCommon::frameRejects_data()
{
    QTest::addColumn<quint32>("length");
    QTest::newRow("zero length") << 0u;
    QTest::newRow("over the limit") << 1025u;
    QTest::newRow("huge") << 0xFFFFFFFFu;
}

void TestCommon::frameRejects()
{
    QFETCH(quint32, length);
    FrameReader reader(1024);
    const quint32 be = qToBigEndian(length);
    reader.append(QByteArray(reinterpret_cast<const char *>(&be), 4));
    QVERIFY_THROWS_EXCEPTION(ProtocolError, reader.next());
}

void TestCommon::markers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "select * from kh where khid=:khid" << QStringList{"khid"};
    QTest::newRow("two, repeated") << "update user1 set password1=:p where username=:u or username=:p"
                                   << QStringList{"p", "u"};
    QTest::newRow("inside literal") << "select * from xsdview  where xsdid='1:a' and rq>=:rq1"
                                    << QStringList{"rq1"};
    QTest::newRow("doubled quote") << "select 'it''s :no' , :yes" << QStringList{"yes"};
    QTest::newRow("cast and lone colon") << "select a::text, ': ', b : c from t where d=:d"
                                         << QStringList{"d"};
    QTest::newRow("none") << "select * from kh" << QStringList{};
    QTest::newRow("chinese name") << "select :名称" << QStringList{"名称"};
}

void TestCommon::markers()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, names);
    QCOMPARE(parameterNames(sql), names);
}

void TestCommon::cellsRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("text") << QVariant(QStringLiteral("客户甲"));
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("integer") << QVariant(qlonglong(-42));
    QTest::newRow("double keeps cents") << QVariant(1234.56);
    QTest::newRow("bool") << QVariant(true);
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01", 2));
    QTest::newRow("datetime") << QVariant(QDateTime(QDate(2026, 12, 15), QTime(10, 23, 45, 120), Qt::UTC));
}

void TestCommon::cellsRoundTrip()
{
    QFETCH(QVariant, value);
    // Through the value API and through the stream writer.
    QCOMPARE(cellFromCbor(cellToCbor(value)), value);
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeCell(writer, value);
    QCOMPARE(cellFromCbor(QCborValue::fromCbor(bytes)), value);
}

void TestCommon::fieldDefsRoundTrip()
{
    const QList<FieldDef> defs{
        {"xsdid", FieldType::String, 50, true, {}},
        {"ischeck", FieldType::Boolean, 0, false, {}},
        {"ADOQueryxsdzb", FieldType::Nested, 0, false,
         {{"chid", FieldType::String, 20, false, {}}, {"quantity1", FieldType::Float, 0, false, {}}}},
    };
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeFieldDefs(writer, defs);
    QCOMPARE(fieldDefsFromCbor(QCborValue::fromCbor(bytes)), defs);
    QVERIFY_THROWS_EXCEPTION(ProtocolError, fieldDefsFromCbor(QCborValue(QStringLiteral("x"))));
}

static Delta sampleDelta()
{
    Delta delta;
    delta.fields = {"xsdid", "khid"};
    delta.detailField = "ADOQueryxsdzb";
    delta.detailFields = {"xsdid", "chid", "quantity1"};
    DeltaChange header{1, DeltaChange::Kind::Insert, {}, {QString("F001"), QString("K01")}, {}};
    header.details.append({2, DeltaChange::Kind::Insert, {}, {QString("F001"), QString("C1"), 2.5}, {}});
    delta.changes.append(header);
    delta.changes.append({3, DeltaChange::Kind::Modify, {QString("F000"), QVariant()},
                          {QString("F000"), QString("K02")}, {}});
    delta.changes.append({4, DeltaChange::Kind::Delete, {QString("F009"), QString("K09")}, {}, {}});
    return delta;
}

void TestCommon::deltaRoundTrip()
{
    const Delta delta = sampleDelta();
    const QByteArray bytes = deltaToCbor(delta).toCbor();
    QCOMPARE(deltaFromCbor(QCborValue::fromCbor(bytes)), delta);

    ApplyResult result{1, false, {{3, QStringLiteral("记录已被修改")}}};
    QCOMPARE(applyResultFromCbor(applyResultToCbor(result)), result);
}

void TestCommon::deltaRejects_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("duplicate id") << "dupid";
    QTest::newRow("value count") << "count";
    QTest::newRow("unknown kind") << "kind";
    QTest::newRow("lines without detail field") << "nodetail";
}

void TestCommon::deltaRejects()
{
    QFETCH(QString, what);
    QCborMap map = deltaToCbor(sampleDelta()).toMap();
    QCborArray changes = map.value(QLatin1StringView("changes")).toArray();
    QCborMap second = changes.at(1).toMap();
    if (what == "dupid")
        second.insert(QLatin1StringView("id"), 1);
    else if (what == "count")
        second.insert(QLatin1StringView("new"), QCborArray{QStringLiteral("only one")});
    else if (what == "kind")
        second.insert(QLatin1StringView("kind"), QStringLiteral("upsert"));
    else
        map.remove(QLatin1StringView("detailField"));
    changes[1] = second;
    map.insert(QLatin1StringView("changes"), changes);
    QVERIFY_THROWS_EXCEPTION(ProtocolError, deltaFromCbor(map));
}

void TestCommon::decodersSurviveGarbage()
{
    // Random mutations of valid encodings must raise ProtocolError or decode, never crash.
    const QByteArray valid = deltaToCbor(sampleDelta()).toCbor();
    QRandomGenerator rng(7);
    int rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = valid;
        const int flips = 1 + rng.bounded(4);
        for (int f = 0; f < flips; ++f)
            bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
        if (rng.bounded(4) == 0)
            bytes.truncate(rng.bounded(int(bytes.size())));
        // Receivers refuse payloads that do not parse cleanly before decoding them.
        QCborParserError parseError;
        const QCborValue value = QCborValue::fromCbor(bytes, &parseError);
        if (parseError.error != QCborError::NoError) {
            ++rejected;
            continue;
        }
        try {
            deltaFromCbor(value);
            paramsFromCbor(value);
        } catch (const ProtocolError &) {
            ++rejected;
        }
    }
    QVERIFY(rejected > 0);
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
