// Framing, cells, parameter markers and change logs: the pieces both ends share.
#include "Cell.h"
#include "Delta.h"
#include "DeltaTree.h"
#include "Error.h"
#include "FieldDef.h"
#include "Frame.h"
#include "Params.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// Passes frames, SQL parameter markers, cells, field definitions and change logs through their
// encoders and decoders, and checks what comes back or that ProtocolError is raised. Change logs
// get the most attention because they can be decoded by three routes: from a parsed CBOR tree,
// from a byte view and from a stream reader. The tree route serves as the reference, and the other
// two must give the same verdict and the same delta for well-formed, hand-built and randomly
// damaged input. Small helpers build the sample data and reduce each route's result to a
// comparable Decoded.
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
    void deltaStreamMatchesTree_data();
    void deltaStreamMatchesTree();
    void deltaStreamJudgesLikeTree_data();
    void deltaStreamJudgesLikeTree();
    void deltaStreamAgreesOnGarbage();
};

void TestCommon::frameRoundTripInPieces()
{
    const QByteArray a = "first", b(100000, 'x');
    const QByteArray stream = encodeFrame(a) + encodeFrame(b);
    FrameReader reader;
    QList<QByteArray> got;
    // Feed one byte at a time at first, then the rest: frames must come out whole.
    for (int i = 0; i < 8; ++i) {
        // The length head takes 4 bytes and "first" takes 5, so the first frame is 9 bytes long.
        // After each of these 8 steps at least one byte is still lacking, and next() must return
        // nothing.
        reader.append(stream.mid(i, 1));
        QVERIFY(!reader.next());
    }
    // This one piece holds the last byte of the first frame and the whole second frame, so next()
    // has to be called until it runs dry.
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
    // The reader under test is built with a limit of 1024, so 1025 is the smallest length above
    // it.
    QTest::newRow("over the limit") << 1025u;
    // Read as a signed 32-bit number this would be -1 and would pass a plain upper-limit check, so
    // the length must be handled as unsigned.
    QTest::newRow("huge") << 0xFFFFFFFFu;
}

void TestCommon::frameRejects()
{
    QFETCH(quint32, length);
    FrameReader reader(1024);
    const quint32 be = qToBigEndian(length);
    reader.append(QByteArray(reinterpret_cast<const char *>(&be), 4));
    // Only the 4 bytes of the head have been fed. The refusal must therefore come from the length
    // alone, without waiting for a payload.
    QVERIFY_THROWS_EXCEPTION(ProtocolError, reader.next());
}

void TestCommon::markers_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << "select * from kh where khid=:khid" << QStringList{"khid"};
    // Names are listed once, in the order they first appear: :p occurs before and after :u, which
    // gives p, u.
    QTest::newRow("two, repeated") << "update user1 set password1=:p where username=:u or username=:p"
                                   << QStringList{"p", "u"};
    QTest::newRow("inside literal") << "select * from xsdview  where xsdid='1:a' and rq>=:rq1"
                                    << QStringList{"rq1"};
    // The doubled quote stands for a quote within the literal, so :no is still quoted text and
    // only :yes is a marker.
    QTest::newRow("doubled quote") << "select 'it''s :no' , :yes" << QStringList{"yes"};
    // A marker needs a name directly after a single colon: the cast ::text, the quoted colon and
    // the colon between spaces are all passed over, leaving d.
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
    // Empty text and null are different values and must stay so after decoding.
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("integer") << QVariant(qlonglong(-42));
    QTest::newRow("double keeps cents") << QVariant(1234.56);
    QTest::newRow("bool") << QVariant(true);
    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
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
    // The nested field carries the definitions of its own fields in the last member, so writer and
    // reader both have to descend a level.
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

// Builds a delta with an insert that has a line, a modify and a delete. Values are matched to
// field names by position, and ids are unique across headers and lines: the line takes 2, so the
// next header is 3. An insert fills only the new values, a delete only the old ones, a modify
// both. deltaRejects() relies on the modify being at index 1.
static Delta sampleDelta()
{
    Delta delta;
    delta.fields = {"xsdid", "khid"};
    delta.detailField = "ADOQueryxsdzb";
    delta.detailFields = {"xsdid", "chid", "quantity1"};
    DeltaChange header{1, DeltaChange::Kind::Insert, {}, {QString("F001"), QString("K01")}, {}};
    header.details.append({2, DeltaChange::Kind::Insert, {}, {QString("F001"), QString("C1"), 2.5}, {}});
    delta.changes.append(header);
    // The null keeps its place in the list: it is the old khid, the second field. Leaving it out
    // would make the value count wrong.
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
    // Index 1 is the modify with id 3. Giving it id 1 collides with the insert before it, and a
    // "new" list of one value falls short of the two fields.
    QCborMap second = changes.at(1).toMap();
    if (what == "dupid")
        second.insert(QLatin1StringView("id"), 1);
    else if (what == "count")
        second.insert(QLatin1StringView("new"), QCborArray{QStringLiteral("only one")});
    else if (what == "kind")
        second.insert(QLatin1StringView("kind"), QStringLiteral("upsert"));
    else
        map.remove(QLatin1StringView("detailField"));
    // The containers are copied by value, so the altered change has to be put back into the array
    // and the array into the map. When detailField is removed, the change goes back as it was, and
    // the insert's line is what makes the delta invalid.
    changes[1] = second;
    map.insert(QLatin1StringView("changes"), changes);
    const QByteArray bytes = QCborValue(map).toCbor();
    // The same bytes go through the byte view and then the stream reader, since both must refuse
    // them.
    QVERIFY_THROWS_EXCEPTION(ProtocolError, readDelta(QByteArrayView(bytes)));
    QCborStreamReader reader(bytes);
    QVERIFY_THROWS_EXCEPTION(ProtocolError, readDelta(reader));
}

void TestCommon::decodersSurviveGarbage()
{
    // Random mutations of valid encodings must raise ProtocolError or decode, never crash.
    const QByteArray valid = deltaToCbor(sampleDelta()).toCbor();
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    int rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = valid;
        const int flips = 1 + rng.bounded(4);
        for (int f = 0; f < flips; ++f)
            bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
        // About one input in four is also cut. The new length is between 0 and one less than the
        // old, so at least one byte goes and the input may end up empty.
        if (rng.bounded(4) == 0)
            bytes.truncate(rng.bounded(int(bytes.size())));
        try {
            // Only ProtocolError is caught here. An exception of another type would escape the
            // loop and break the test.
            readDelta(QByteArrayView(bytes));
        } catch (const ProtocolError &) {
            ++rejected;
        }
        // Receivers refuse payloads that do not parse cleanly before decoding them.
        QCborParserError parseError;
        const QCborValue value = QCborValue::fromCbor(bytes, &parseError);
        if (parseError.error != QCborError::NoError)
            continue;
        try {
            // The bytes began as a delta and not as parameters, so this decoder mostly meets
            // foreign shapes. Its result is not counted: it only has to return or raise
            // ProtocolError.
            paramsFromCbor(value);
        } catch (const ProtocolError &) {
        }
    }
    QVERIFY(rejected > 0);
}

// ---------------------------------------------------------------- streamed deltas

Q_DECLARE_METATYPE(Delta)

// What a decoder made of some bytes: the delta, or that it refused them.
struct Decoded {
    // When this is set the helpers leave the delta empty, so two refusals also compare equal on
    // the delta.
    bool refused = false;
    Delta delta;
};

static Decoded viaTree(const QByteArray &bytes)
{
    // As receivers take a payload: exactly one well-formed item, nothing after it.
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    // Parsing stops at the end of the first item without an error even if more bytes follow.
    // Comparing the offset with the size is what turns such a tail into a refusal.
    if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
        return {true, {}};
    try {
        return {false, deltaFromCbor(value)};
    } catch (const ProtocolError &) {
        return {true, {}};
    }
}

// Unlike the other two helpers, this one does not look for leftover bytes. To agree with viaTree()
// on such input, readDelta() on a byte view has to refuse them itself.
static Decoded viaBytes(const QByteArray &bytes)
{
    try {
        return {false, readDelta(QByteArrayView(bytes))};
    } catch (const ProtocolError &) {
        return {true, {}};
    }
}

static Decoded viaStream(const QByteArray &bytes)
{
    QCborStreamReader reader(bytes);
    try {
        // A reader may stand inside a longer message, so readDelta() stops after its own item. The
        // check for errors and leftover bytes therefore has to follow here, and it discards a
        // delta that was already decoded.
        Decoded decoded{false, readDelta(reader)};
        // The tree decoder is handed exactly one item; so is the reader here.
        if (reader.lastError() != QCborError::NoError || reader.currentOffset() != bytes.size())
            return {true, {}};
        return decoded;
    } catch (const ProtocolError &) {
        return {true, {}};
    }
}

static Delta everyCellKind()
{
    Delta delta;
    delta.fields = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    // The nine values pair up with the nine fields above, so adding a kind means adding a name as
    // well. CBOR does not record whether an integer was an int or a qlonglong, but QVariant
    // compares numbers by value, so 7 still matches.
    const QVariantList values{QVariant(), true, qlonglong(-42), 7, 2.75, QStringLiteral("华联超市"),
                              QByteArray("\x00\x01bytes", 7),
                              QDateTime(QDate(2025, 6, 30), QTime(8, 15, 30, 250), Qt::UTC),
                              QString()};
    delta.changes.append({9, DeltaChange::Kind::Insert, {}, values, {}});
    delta.changes.append({10, DeltaChange::Kind::Modify, values, values, {}});
    return delta;
}

void TestCommon::deltaStreamMatchesTree_data()
{
    QTest::addColumn<Delta>("delta");
    QTest::newRow("headers, lines, every kind") << sampleDelta();
    QTest::newRow("every cell kind") << everyCellKind();
    Delta none;
    none.fields = {"xsdid"};
    QTest::newRow("no changes") << none;
    Delta invoice;
    invoice.fields = {"xsdid"};
    invoice.detailField = "ADOQueryxsdzb";
    invoice.detailFields = {"xsdid", "chid", "quantity1"};
    // The header itself is unchanged and carries only its old values; it is there to hold the
    // lines that were inserted under it.
    DeltaChange header{1, DeltaChange::Kind::Unchanged, {QStringLiteral("F1")}, {}, {}};
    // CBOR fits counts up to 23 into the head byte and counts up to 255 into one more byte, so 300
    // lines call for a two-byte count. The line ids run from 2 to 301 and stay clear of the
    // header's 1.
    for (int i = 0; i < 300; ++i)
        header.details.append({2 + i, DeltaChange::Kind::Insert, {}, {QStringLiteral("F1"), QStringLiteral("C%1").arg(i), 1.5 * i}, {}});
    invoice.changes.append(header);
    QTest::newRow("many lines") << invoice;
    // An empty list of lines shown is not the same as no list.
    Delta deletes;
    deletes.fields = {"xsdid"};
    deletes.detailField = "ADOQueryxsdzb";
    deletes.detailFields = {"xsdid", "chid"};
    DeltaChange shownWithoutLines{1, DeltaChange::Kind::Delete, {QStringLiteral("F1")}, {}, {}};
    // The list of lines is empty in both deletes, so this flag has to carry the difference through
    // encoding and decoding.
    shownWithoutLines.linesListed = true;
    deletes.changes = {shownWithoutLines, {2, DeltaChange::Kind::Delete, {QStringLiteral("F2")}, {}, {}}};
    QTest::newRow("a delete shown with no lines, one without a list") << deletes;
}

void TestCommon::deltaStreamMatchesTree()
{
    QFETCH(Delta, delta);
    const QByteArray encoded = encodeDelta(delta);
    // Bytes are compared, not decoded values, which also ties the direct encoder to the tree's
    // order of entries and its form of numbers.
    QCOMPARE(encoded, deltaToCbor(delta).toCbor());
    QCOMPARE(readDelta(QByteArrayView(encoded)), delta);

    // Inside a request, between other items: each read stops exactly after its own.
    const QByteArray request = QByteArray("\x83") + encoded + encodeDelta(sampleDelta())
                               + QCborValue(QStringLiteral("after")).toCbor();
    // 0x83 is the CBOR head of an array of three items, here two deltas and a text. Once inside
    // the array, a read that took a byte too many or too few would spoil the next item.
    QCborStreamReader reader(request);
    QVERIFY(reader.enterContainer());
    QCOMPARE(readDelta(reader), delta);
    QCOMPARE(readDelta(reader), sampleDelta());
    QVERIFY(reader.isString());
    QCOMPARE(reader.readString().data, QStringLiteral("after"));
    QCOMPARE(reader.lastError(), QCborError::NoError);
}

// A change map written entry by entry, so keys can repeat or come in any order.
using Entries = QList<QPair<QCborValue, QCborValue>>;

static void writeEntries(QCborStreamWriter &writer, const Entries &entries)
{
    // The count is the number of entries written, so a repeated key counts each time it occurs.
    writer.startMap(entries.size());
    for (const auto &[k, v] : entries) {
        k.toCbor(writer);
        v.toCbor(writer);
    }
    writer.endMap();
}

static QByteArray rawDelta(const Entries &top, const QList<Entries> &changes)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    // The extra entry is "changes", which is written last here. A row that needs it earlier has to
    // write its own map.
    writer.startMap(top.size() + 1);
    for (const auto &[k, v] : top) {
        k.toCbor(writer);
        v.toCbor(writer);
    }
    writer.append(QLatin1StringView("changes"));
    writer.startArray(changes.size());
    for (const Entries &change : changes)
        writeEntries(writer, change);
    writer.endArray();
    writer.endMap();
    return bytes;
}

void TestCommon::deltaStreamJudgesLikeTree_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    const QCborValue fields = QCborArray{QStringLiteral("xsdid"), QStringLiteral("khid")};
    const Entries top{{QStringLiteral("fields"), fields}};
    // Two values for the two fields above, so a change built from them is valid unless a row
    // spoils something else.
    const QCborValue two = QCborArray{QStringLiteral("F1"), 3};
    auto change = [&](const QCborValue &id, const QCborValue &kind) {
        return Entries{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("new"), two}};
    };
    const QCborValue lines = QCborArray{QCborMap{{QStringLiteral("id"), 2}, {QStringLiteral("kind"), QStringLiteral("insert")},
                                                 {QStringLiteral("new"), QCborArray{QStringLiteral("F1")}}}};
    // Lines have a single field here, which is why the line above carries one value and not two.
    const Entries withDetail{{QStringLiteral("fields"), fields}, {QStringLiteral("detailField"), QStringLiteral("ADOQueryxsdzb")},
                             {QStringLiteral("detailFields"), QCborArray{QStringLiteral("xsdid")}}};

    QTest::newRow("plain insert") << rawDelta(top, {change(1, QStringLiteral("insert"))}) << true;
    QTest::newRow("keys in another order")
        << rawDelta(top, {{{QStringLiteral("new"), two}, {QStringLiteral("kind"), QStringLiteral("insert")}, {QStringLiteral("id"), 1}}})
        << true;
    // The field names arrive after the changes, so a streaming decoder cannot check the value
    // counts when it first meets them. The order of keys in a map must not alter the verdict.
    QTest::newRow("changes before the field names")
        << [&] {
               QByteArray bytes;
               QCborStreamWriter writer(&bytes);
               writer.startMap(2);
               writer.append(QLatin1StringView("changes"));
               writer.startArray(1);
               writeEntries(writer, change(1, QStringLiteral("insert")));
               writer.endArray();
               writer.append(QLatin1StringView("fields"));
               fields.toCbor(writer);
               writer.endMap();
               return bytes;
           }()
        << true;
    QTest::newRow("first of repeated keys counts")
        << rawDelta(top, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("kind"), QStringLiteral("bogus")}}}) << true;
    // Same entries as in the row before, but now the bogus kind comes first and decides. A decoder
    // that let the last key win would get both rows wrong.
    QTest::newRow("repeated key, first one bad")
        << rawDelta(top, {Entries{{QStringLiteral("kind"), QStringLiteral("bogus")}} + change(1, QStringLiteral("insert"))}) << false;
    QTest::newRow("unknown and non-text keys ignored")
        << rawDelta(top, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("note"), QCborMap{}}, {7, 8}}}) << true;
    // A tag and the item it wraps must be skipped as one. The texts "id" and "note" stand as
    // values on purpose: a reader that slipped by one item would take them for keys.
    QTest::newRow("tagged key and tagged unknown value skipped whole")
        << rawDelta(top, {Entries{{QCborValue(QCborTag(100), QStringLiteral("x")), QStringLiteral("id")},
                                  {5, QStringLiteral("note")},
                                  {QStringLiteral("note"), QCborValue(QCborTag(0), QCborMap{{1, 2}})}}
                          + change(1, QStringLiteral("insert"))})
        << true;
    // An array cannot be a cell, but an insert has no old values, so its "old" entry does not
    // affect the verdict.
    QTest::newRow("insert ignores a bad old list")
        << rawDelta(top, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("old"), QCborArray{QCborArray{}}}}}) << true;
    // A default QCborValue is written as CBOR undefined. The entry is present in the bytes but
    // counts as no list, whereas the number 5 further down is refused.
    QTest::newRow("undefined details are none")
        << rawDelta(top, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("details"), QCborValue()}}}) << true;
    QTest::newRow("header with lines") << rawDelta(withDetail, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("details"), lines}}})
                                       << true;
    QTest::newRow("empty list of lines") << rawDelta(withDetail, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("details"), QCborArray{}}}})
                                         << true;
    QTest::newRow("lines without detail field")
        << rawDelta(top, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("details"), lines}}}) << false;
    QTest::newRow("details not an array")
        << rawDelta(withDetail, {change(1, QStringLiteral("insert")) + Entries{{QStringLiteral("details"), 5}}}) << false;
    // Lines go one level deep: the mere presence of a list inside a line is refused, even though
    // that list is empty.
    QTest::newRow("lines nested in lines")
        << rawDelta(withDetail, {change(1, QStringLiteral("insert"))
                                 + Entries{{QStringLiteral("details"),
                                            QCborArray{QCborMap{{QStringLiteral("id"), 2}, {QStringLiteral("kind"), QStringLiteral("insert")},
                                                                {QStringLiteral("new"), QCborArray{QStringLiteral("F1")}},
                                                                {QStringLiteral("details"), QCborArray{}}}}}}})
        << false;
    QTest::newRow("negative id") << rawDelta(top, {change(-1, QStringLiteral("insert"))}) << false;
    // The largest signed 64-bit integer is about 9.22e18, so 1e19 does not fit and must be
    // refused, not wrapped or cut to some other id.
    QTest::newRow("id past 64 bits signed") << rawDelta(top, {change(QCborValue(double(1e19)), QStringLiteral("insert"))}) << false;
    QTest::newRow("id as text") << rawDelta(top, {change(QStringLiteral("1"), QStringLiteral("insert"))}) << false;
    QTest::newRow("kind not text") << rawDelta(top, {change(1, 1)}) << false;
    QTest::newRow("duplicate ids") << rawDelta(top, {change(1, QStringLiteral("insert")), change(1, QStringLiteral("insert"))}) << false;
    QTest::newRow("too few values")
        << rawDelta(top, {{{QStringLiteral("id"), 1}, {QStringLiteral("kind"), QStringLiteral("insert")}, {QStringLiteral("new"), QCborArray{1}}}})
        << false;
    QTest::newRow("array as a cell")
        << rawDelta(top, {{{QStringLiteral("id"), 1}, {QStringLiteral("kind"), QStringLiteral("insert")},
                           {QStringLiteral("new"), QCborArray{QCborArray{}, 1}}}})
        << false;
    QTest::newRow("date-time cell")
        << rawDelta(top, {{{QStringLiteral("id"), 1}, {QStringLiteral("kind"), QStringLiteral("insert")},
                           {QStringLiteral("new"), QCborArray{QCborValue(QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC)), -5}}}})
        << true;
    // Tags as such are allowed in a cell, since the date-time in the row above is written as a
    // tagged item. A tag number the decoder does not know is refused even though it wraps a plain
    // integer.
    QTest::newRow("unknown tag as a cell")
        << rawDelta(top, {{{QStringLiteral("id"), 1}, {QStringLiteral("kind"), QStringLiteral("insert")},
                           {QStringLiteral("new"), QCborArray{QCborValue(QCborTag(4000), 1), 1}}}})
        << false;
    QTest::newRow("changes missing") << QCborValue(QCborMap{{QStringLiteral("fields"), fields}}).toCbor() << false;
    QTest::newRow("not a map") << QCborValue(QCborArray{1}).toCbor() << false;
}

void TestCommon::deltaStreamJudgesLikeTree()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    const Decoded tree = viaTree(bytes);
    const Decoded stream = viaStream(bytes);
    const Decoded direct = viaBytes(bytes);
    // Only the tree route is held against the expected verdict. The other two are compared with
    // the tree, in verdict and in content, so a mismatch shows which route differs.
    QCOMPARE(tree.refused, !accepted);
    QCOMPARE(stream.refused, tree.refused);
    QCOMPARE(stream.delta, tree.delta);
    QCOMPARE(direct.refused, tree.refused);
    QCOMPARE(direct.delta, tree.delta);
}

void TestCommon::deltaStreamAgreesOnGarbage()
{
    // Random damage to a valid encoding: whatever the tree decoder makes of it, the
    // other decoders make the same, and none crashes.
    const QByteArray valid = encodeDelta(sampleDelta());
    QRandomGenerator rng(11);
    int refused = 0;
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes = valid;
        // One to three bytes are overwritten. A hit inside a text can leave the encoding valid
        // with another value, so some damaged inputs are still accepted and their deltas get
        // compared.
        const int flips = 1 + rng.bounded(3);
        for (int f = 0; f < flips; ++f)
            bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
        if (rng.bounded(5) == 0)
            bytes.truncate(rng.bounded(int(bytes.size())));
        const Decoded tree = viaTree(bytes);
        const Decoded stream = viaStream(bytes);
        const Decoded direct = viaBytes(bytes);
        // The hex dump in the message is the exact input on which the routes parted, ready to be
        // replayed on its own.
        QVERIFY2(stream.refused == tree.refused, qPrintable(bytes.toHex()));
        QVERIFY2(stream.delta == tree.delta, qPrintable(bytes.toHex()));
        QVERIFY2(direct.refused == tree.refused, qPrintable(bytes.toHex()));
        QVERIFY2(direct.delta == tree.delta, qPrintable(bytes.toHex()));
        (tree.refused ? refused : accepted)++;
    }
    // Both outcomes must have come up, or the comparison proved little.
    QVERIFY(refused > 100);
    QVERIFY(accepted > 100);
}

// The tests use no widgets, so this macro creates a QCoreApplication and the program runs without
// a display.
QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
