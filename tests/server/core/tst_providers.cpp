// The server object's providers against a real database of every backend: fetch (field definitions,
// nested lines, chunking), command-text state, parameters, execute, and every apply
// rule (locating rows, max errors, cascades, nested lines, refused requests).
#include "PacketWriter.h"
#include "Protocol.h"
#include "SaveBatcher.h"
#include "ServerObject.h"
#include "SqlTable.h"
#include "TestBackends.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Tests ServerObject, which serves named providers over a database, by fetching, executing and
// applying changes, then comparing with the rows expected or stored. Helpers at the top build
// Delta values and turn CBOR rows into short texts such as "K01|甲公司|111|NULL|NULL|NULL". The class
// then runs its tests for each backend, with saves made directly and through a SaveBatcher, each
// test on its own copy of a seeded database. The declaration here lets a Delta travel as a column
// of test data.
Q_DECLARE_METATYPE(Delta)

namespace {

const QString kKh = QStringLiteral("DataSetProviderkh");
const QString kHeaders = QStringLiteral("DataSetProviderxsdtb");
// The order is that of the columns of kh. k01(), k02() and k03() give their values in the same
// order, and with() counts positions in it.
const QStringList kKhFields{"khid", "khname", "tel", "address", "accountid", "tax"};
// x001() gives its nine values in this order: position 0 is the invoice number, 7 is shrname and 8
// the Boolean ischeck.
const QStringList kHeaderFields{"xsdid", "rq", "khid", "khname", "ywyid", "ywyname", "username", "shrname", "ischeck"};
// The order of line1(), line2() and newLine(): position 5 is quantity1 and 6 is price1.
const QStringList kLineFields{"xsdid", "chid", "chname", "ggxh", "jldw", "quantity1", "price1", "money1"};

// Two customers (K02 with NULL columns), one salesperson, header X001 with two lines
// (the second with a NULL ggxh) and header X002 without lines.
const char *const kSeed[] = {
    // The goods the lines name: a line's goods must be stored.
    "insert into chfl values ('01', '五金'), ('01-001', '紧固件')",
    "insert into ch (chid, chname, chflid) values ('C01', '螺丝', '01-001'), ('C02', '螺母', '01-001'), "
    "('C03', '垫片', '01-001'), ('C05', '垫圈', '01-001'), ('C09', '垫片', '01-001')",
    "insert into kh values ('K01', '甲公司', '111', NULL, NULL, NULL)",
    "insert into kh values ('K02', '乙公司', NULL, NULL, NULL, NULL)",
    "insert into ywy values ('Y01', '张三', NULL, NULL)",
    "insert into xsdtb values ('X001', '2024-01-02', 'K01', '甲公司', 'Y01', '张三', 'admin', NULL, false)",
    "insert into xsdtb values ('X002', '2024-01-03', 'K02', '乙公司', 'Y01', '张三', 'admin', NULL, false)",
    "insert into xsdzb values ('X001', 'C01', '螺丝', 'M6', '盒', 2, 1.5, 3)",
    "insert into xsdzb values ('X001', 'C02', '螺母', NULL, '个', 1, 0.5, 0.5)",
};

// Makes a QString of the UTF-8 literal, so that the QVariant holds text as the server expects it.
QVariant text(const char *s)
{
    return QString::fromUtf8(s);
}

// A row as seeded, in each column; {} stands for NULL. Changes find their row by these old values,
// so this and the next helpers must be kept in step with kSeed, or changes meant to succeed will
// be answered as stale.
QVariantList k01() { return {text("K01"), text("甲公司"), text("111"), {}, {}, {}}; }
QVariantList k02() { return {text("K02"), text("乙公司"), {}, {}, {}, {}}; }
// Not in the seed: serves as the new customer in inserts and as a customer already gone in
// deletes.
QVariantList k03() { return {text("K03"), text("丙公司"), {}, {}, {}, {}}; }
QVariantList x001() { return {text("X001"), text("2024-01-02"), text("K01"), text("甲公司"), text("Y01"), text("张三"), text("admin"), {}, false}; }
QVariantList line1() { return {text("X001"), text("C01"), text("螺丝"), text("M6"), text("盒"), 2.0, 1.5, 3.0}; }
QVariantList line2() { return {text("X001"), text("C02"), text("螺母"), {}, text("个"), 1.0, 0.5, 0.5}; }
// Only the invoice and the goods code vary. The name stays the same even for another code, and 3
// pieces at 2.0 make the 6.0 at the end.
QVariantList newLine(const char *xsdid, const char *chid)
{
    return {text(xsdid), text(chid), text("垫片"), {}, text("个"), 3.0, 2.0, 6.0};
}

// Takes the list by value and returns the changed copy, so calls can be nested to change two
// fields. The index counts from 0 and must exist: with(k01(), 1, x) replaces khname.
QVariantList with(QVariantList values, int index, const QVariant &value)
{
    values[index] = value;
    return values;
}

// The id is what a failure is reported under, so it must be unique within a delta, lines included.
// An insert has no old values; lines given as details are saved under the new header.
DeltaChange insertOf(qint64 id, const QVariantList &values, QList<DeltaChange> details = {})
{
    return {id, DeltaChange::Kind::Insert, {}, values, details};
}
// The old values find the row and the new ones replace them. Passing an old list that differs from
// the stored row plays the part of a user with outdated data.
DeltaChange modifyOf(qint64 id, const QVariantList &old, const QVariantList &now, QList<DeltaChange> details = {})
{
    return {id, DeltaChange::Kind::Modify, old, now, details};
}
DeltaChange deleteOf(qint64 id, const QVariantList &old)
{
    return {id, DeltaChange::Kind::Delete, old, {}, {}};
}
// A header that is itself unchanged but carries changes to its lines; its values tell which
// invoice they belong to.
DeltaChange unchangedOf(qint64 id, const QVariantList &old, QList<DeltaChange> details)
{
    return {id, DeltaChange::Kind::Unchanged, old, {}, details};
}

// A delta without a nested field, so its changes may not carry lines.
Delta khDelta(QList<DeltaChange> changes)
{
    return {kKhFields, {}, {}, changes};
}
// Names the nested field and its columns as well, which the server needs to read the lines in
// details.
Delta headerDelta(QList<DeltaChange> changes)
{
    return {kHeaderFields, QStringLiteral("ADOQueryxsdzb"), kLineFields, changes};
}
// Treats lines as plain rows, for the provider that serves xsdzb on its own.
Delta lineDelta(QList<DeltaChange> changes)
{
    return {kLineFields, {}, {}, changes};
}

// Short text of a cell for comparisons. The double 2.0 and the integer 2 both come out as "2", so
// tests that care about the type must look at the CBOR value itself. Nested lines are shown only
// by their count, such as "[2]".
QString cellText(const QCborValue &v)
{
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isInteger())
        return QString::number(v.toInteger());
    if (v.isArray())
        return QStringLiteral("[%1]").arg(v.toArray().size());
    return v.toString();
}

QString rowText(const QCborArray &row)
{
    QStringList cells;
    for (const QCborValue &cell : row)
        cells.append(cellText(cell));
    return cells.join(u'|');
}

// The result of one fetch with its payloads joined: rows holds the rows of all payloads in order,
// while payloads and payloadBytes have one entry for each payload, at the same index.
struct Fetched {
    QList<FieldDef> fields;
    QList<QCborArray> rows;
    QList<QCborMap> payloads;
    QList<qsizetype> payloadBytes;

    QStringList rowTexts() const
    {
        QStringList texts;
        for (const QCborArray &row : rows)
            texts.append(rowText(row));
        return texts;
    }
    // Gives -1 for an unknown name, so check the result before using it as an index.
    int fieldIndex(const QString &name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name == name)
                return i;
        return -1;
    }
};

// Runs a fetch and decodes its payloads. Each payload must be exactly one CBOR map in
// preferred serialisation: re-encoding the decoded value gives the same bytes back.
Fetched fetchAll(ServerObject &object, const QString &provider, const QString &commandText = {},
                 const ParamList &params = {})
{
    Fetched result;
    // The callback runs once for each payload while the fetch is under way. An exception thrown in
    // it leaves through fetch() and fails the test that called.
    object.fetch(provider, commandText, params, [&](const QByteArray &payload) {
        QCborParserError error;
        const QCborValue value = QCborValue::fromCbor(payload, &error);
        if (error.error != QCborError::NoError || !value.isMap() || value.toCbor() != payload)
            throw AppError(QStringLiteral("malformed payload: ") + error.errorString());
        const QCborMap map = value.toMap();
        // The list is still empty only for the first payload, the one that carries the field
        // definitions.
        if (result.payloads.isEmpty())
            result.fields = fieldDefsFromCbor(map.value(QLatin1StringView("fields")));
        for (const QCborValue &row : map.value(QLatin1StringView("rows")).toArray())
            result.rows.append(row.toArray());
        result.payloads.append(map);
        result.payloadBytes.append(payload.size());
    });
    return result;
}

// Reads what is really stored, without going through a provider, so that a mistake in fetching
// cannot hide one in saving. isNull() is asked first, because an empty text and NULL would both
// become an empty string.
QStringList queryRows(Database &db, const QString &sql)
{
    const std::unique_ptr<Statement> statement = db.prepare(sql);
    QStringList rows;
    while (statement->next()) {
        QStringList cells;
        for (int i = 0; i < statement->columnCount(); ++i)
            cells.append(statement->isNull(i) ? QStringLiteral("NULL") : statement->value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

} // namespace

// Holds one seeded template for each backend and, for the running test, a copy of it with a
// connection and a ServerObject. A ServerObject remembers command texts, so a new one for each
// test keeps the tests independent of their order.
class TestProviders : public QObject {
    Q_OBJECT

private:
    std::map<QString, std::unique_ptr<TestLocation>> m_templates; // by backend
    std::unique_ptr<TestLocation> m_location;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<ServerObject> m_object;
    // Null in the runs where the server object saves directly. m_object uses it through a plain
    // pointer, so the object must go first.
    std::unique_ptr<SaveBatcher> m_saves;

    QString databasePath() const { return m_location->location(); }
    // Runs under the policy m_db has at the moment, so SQL given here must be allowed by it.
    QStringList rows(const QString &sql) { return queryRows(*m_db, sql); }

private slots:
    // Every case also runs with saves going through the writers that a listener's
    // connections share, as a server writes them.
    void initTestCase_data()
    {
        // Columns declared here are global: QTest runs all tests once for each row, and they read
        // it with QFETCH_GLOBAL. Two backends would thus give four rounds.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("batched");
        for (const QString &name : testBackends()) {
            QTest::newRow(qPrintable(name)) << name << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", saves batched"))) << name << true;
        }
    }

    // The seeded database is built once per backend; each test gets its own copy,
    // used as a logged-in client uses it.
    void initTestCase()
    {
        // Loops over the backends itself, because QTest calls initTestCase() once and not once for
        // each global row.
        for (const QString &backend : testBackends()) {
            auto seeded = std::make_unique<TestLocation>(backend);
            const std::unique_ptr<Database> db = seeded->open();
            // Stores the whole seed together; if a statement throws, the template stays out of the
            // map.
            Transaction transaction(*db);
            for (const char *sql : kSeed)
                db->execute(QString::fromUtf8(sql));
            transaction.commit();
            // Moves only the pointer. The connection in db is closed at the end of this pass,
            // before init() makes copies.
            m_templates[backend] = std::move(seeded);
        }
    }

    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // An exception here, for example from a backend that cannot be reached, becomes a test
        // failure that shows its text.
        try {
            m_location = TestLocation::copyOf(*m_templates.at(backend));
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        m_db = m_location->open();
        // Set before the server object exists, so that what a test does through it is held to an
        // operator's rights unless the test lifts them.
        m_db->setAccessPolicy(AccessPolicy::Operator);
        m_object = std::make_unique<ServerObject>(*m_db);
        QFETCH_GLOBAL(bool, batched);
        if (batched) {
            // Opened on the same location as m_db, so what it writes is seen by the checks, which
            // read through m_db.
            m_saves = std::make_unique<SaveBatcher>(m_location->location(), DatabaseLimits{});
            m_object->commitSavesThrough(m_saves.get());
        }
    }

    void cleanup()
    {
        // The order matters: the object holds a pointer to the batcher and a reference to the
        // connection, and both the batcher and the connection use the location.
        m_object.reset();
        m_saves.reset();
        m_db.reset();
        m_location.reset();
    }

    void providerNames()
    {
        // The order is compared as well as the names.
        const QStringList expected{"DataSetProviderchfl", "DataSetProviderch", "DataSetProviderkh",
                                   "DataSetProviderywy", "DataSetProviderxsdtb", "DataSetProviderxsdtb2",
                                   "DataSetProviderxsdzb2", "DataSetProviderxsdview", "DataSetProviderhz",
                                   "DataSetProvideruser"};
        QCOMPARE(m_object->providerNames(), expected);
    }

    void fixedStatements_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("kh") << kKh << QStringList{"K01|甲公司|111|NULL|NULL|NULL", "K02|乙公司|NULL|NULL|NULL|NULL"};
        QTest::newRow("ywy") << "DataSetProviderywy" << QStringList{"Y01|张三|NULL|NULL"};
        // The provider on its own gives the lines of all invoices, here the two of X001, with no
        // nesting.
        QTest::newRow("xsdzb2, all lines") << "DataSetProviderxsdzb2"
                                           << QStringList{"X001|C01|螺丝|M6|盒|2|1.5|3", "X001|C02|螺母|NULL|个|1|0.5|0.5"};
        QTest::newRow("xsdtb2") << "DataSetProviderxsdtb2"
                                << QStringList{"X001|2024-01-02|K01|甲公司|Y01|张三|admin|NULL|false",
                                               "X002|2024-01-03|K02|乙公司|Y01|张三|admin|NULL|false"};
        // The view gives one row for each line with the header's columns repeated in front. X002
        // has no lines and so does not appear, and ischeck is not among the columns.
        QTest::newRow("xsdview") << "DataSetProviderxsdview"
                                 << QStringList{"X001|2024-01-02|K01|甲公司|Y01|张三|admin|NULL|C01|螺丝|M6|盒|2|1.5|3",
                                                "X001|2024-01-02|K01|甲公司|Y01|张三|admin|NULL|C02|螺母|NULL|个|1|0.5|0.5"};
        // A table without rows is an empty result and not an error.
        QTest::newRow("user (empty table)") << "DataSetProvideruser" << QStringList{};
    }

    void fixedStatements()
    {
        QFETCH(QString, provider);
        QFETCH(QStringList, expected);
        // No command text is given, so the provider's own statement runs.
        QCOMPARE(fetchAll(*m_object, provider).rowTexts(), expected);
    }

    void fieldDefinitions_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("required");
        // Text columns report their declared width, 50. Other types report 0, as the rows for
        // ischeck and money1 show. Only the key columns are marked as required here.
        QTest::newRow("xsdid") << kHeaders << "xsdid" << int(FieldType::String) << 50 << true;
        QTest::newRow("rq") << kHeaders << "rq" << int(FieldType::String) << 50 << false;
        QTest::newRow("shrname") << kHeaders << "shrname" << int(FieldType::String) << 50 << false;
        QTest::newRow("ischeck") << kHeaders << "ischeck" << int(FieldType::Boolean) << 0 << false;
        QTest::newRow("nested lines") << kHeaders << "ADOQueryxsdzb" << int(FieldType::Nested) << 0 << false;
        QTest::newRow("money1") << "DataSetProviderxsdzb2" << "money1" << int(FieldType::Float) << 0 << false;
        // Columns of a view must be typed too, although they are only derived from a table.
        QTest::newRow("view column") << "DataSetProviderxsdview" << "quantity1" << int(FieldType::Float) << 0 << false;
        QTest::newRow("khid") << kKh << "khid" << int(FieldType::String) << 50 << true;
    }

    void fieldDefinitions()
    {
        QFETCH(QString, provider);
        QFETCH(QString, field);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(bool, required);
        const Fetched fetched = fetchAll(*m_object, provider);
        const int index = fetched.fieldIndex(field);
        // Must come before the access below, since an unknown field gives the index -1.
        QVERIFY2(index >= 0, qPrintable(field));
        const FieldDef &def = fetched.fields[index];
        QCOMPARE(int(def.type), type);
        QCOMPARE(def.size, size);
        QCOMPARE(def.required, required);
    }

    // Each header carries its own lines, in stored order, under the nested field that
    // comes last and is described by the columns of xsdzb.
    void headersCarryTheirLines()
    {
        const Fetched headers = fetchAll(*m_object, kHeaders);
        const Fetched lines = fetchAll(*m_object, QStringLiteral("DataSetProviderxsdzb2"));
        // The nine columns of the table and the one nested field.
        QCOMPARE(headers.fields.size(), kHeaderFields.size() + 1);
        const FieldDef &nested = headers.fields.last();
        QCOMPARE(nested.name, QStringLiteral("ADOQueryxsdzb"));
        // The nested description is compared with that of the provider that serves xsdzb directly,
        // so the two cannot drift apart.
        QCOMPARE(nested.fields, lines.fields);

        QCOMPARE(headers.rows.size(), 2);
        const QCborArray x001Lines = headers.rows[0].last().toArray();
        QCOMPARE(rowText(headers.rows[0]), QStringLiteral("X001|2024-01-02|K01|甲公司|Y01|张三|admin|NULL|false|[2]"));
        QCOMPARE(rowText(x001Lines[0].toArray()), QStringLiteral("X001|C01|螺丝|M6|盒|2|1.5|3"));
        QCOMPARE(rowText(x001Lines[1].toArray()), QStringLiteral("X001|C02|螺母|NULL|个|1|0.5|0.5"));
        // quantity1 of the second line is stored as 1; rowText() would show "1" for an integer
        // too, so the type is checked here. The same goes for the Boolean ischeck on the next
        // line.
        QVERIFY(x001Lines[1].toArray()[5].isDouble());
        QVERIFY(headers.rows[0][8].isBool());

        // A header without lines: an empty set, not a missing cell.
        QCOMPARE(rowText(headers.rows[1]), QStringLiteral("X002|2024-01-03|K02|乙公司|Y01|张三|admin|NULL|false|[0]"));
        QVERIFY(headers.rows[1].last().isArray());

        // A command text without xsdid links no lines.
        const Fetched names = fetchAll(*m_object, kHeaders, QStringLiteral("select khname from xsdtb"));
        // The first header does have two lines, but a result without its number cannot find them,
        // so both rows get an empty set.
        QCOMPARE(names.rowTexts(), (QStringList{"甲公司|[0]", "乙公司|[0]"}));
    }

    // A fetch of the whole header table reads the lines in one pass; each header must
    // still get exactly the lines a look-up of its own gives, in the same order, with
    // lines stored out of invoice order, a line of no invoice and one without a link.
    void wholeTableGetsTheSameLinesAsLookups()
    {
        // The lines of X003 are stored on both sides of one for X001, and C05 before C01. Grouping
        // that relied on neighbouring rows, or that sorted by goods code, would give a different
        // result.
        for (const char *sql : {
                 "insert into xsdtb values ('X003', '2024-01-04', 'K01', '甲公司', 'Y01', '张三', 'admin', NULL, false)",
                 "insert into xsdzb values ('X003', 'C05', '垫圈', NULL, '个', 4, 0.25, 1)",
                 "insert into xsdzb values ('X001', 'C03', '垫片', NULL, '个', 3, 2, 6)",
                 "insert into xsdzb values ('X999', 'C01', '螺丝', 'M6', '盒', 1, 1.5, 1.5)",
                 "insert into xsdzb values (NULL, 'C02', '螺母', NULL, '个', 1, 0.5, 0.5)",
                 "insert into xsdzb values ('X003', 'C01', '螺丝', 'M6', '盒', 2, 1.5, 3)",
             })
            m_db->execute(QString::fromUtf8(sql));
        // The provider's own statement (grouped) against a text of the client's (looked up).
        const Fetched whole = fetchAll(*m_object, kHeaders);
        // The added condition is true for all three headers, so the rows are the same as those of
        // the provider's own statement.
        const Fetched lookedUp = fetchAll(*m_object, kHeaders, QStringLiteral("select * from xsdtb where xsdid <> ''"));
        // rowTexts() shows only the number of lines, so the loop below compares the nested arrays
        // themselves.
        QCOMPARE(whole.rowTexts(), lookedUp.rowTexts());
        QCOMPARE(whole.rows.size(), 3);
        for (int i = 0; i < whole.rows.size(); ++i)
            QCOMPARE(whole.rows[i].last(), lookedUp.rows[i].last());
        QStringList x001, x003;
        for (const QCborValue &line : whole.rows[0].last().toArray())
            x001.append(rowText(line.toArray()));
        for (const QCborValue &line : whole.rows[2].last().toArray())
            x003.append(rowText(line.toArray()));
        // The third line was stored after one of X003 and still belongs here, in last place.
        QCOMPARE(x001, (QStringList{"X001|C01|螺丝|M6|盒|2|1.5|3", "X001|C02|螺母|NULL|个|1|0.5|0.5",
                                    "X001|C03|垫片|NULL|个|3|2|6"}));
        QCOMPARE(x003, (QStringList{"X003|C05|垫圈|NULL|个|4|0.25|1", "X003|C01|螺丝|M6|盒|2|1.5|3"}));
        // X002 has no lines, and the strays must not end up with it. Of the seven stored lines,
        // three are in X001 and two in X003; the line of X999 and the one with a NULL number are
        // nowhere.
        QVERIFY(whole.rows[1].last().toArray().isEmpty());
    }

    void chunking_data()
    {
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("textBytes");
        QTest::addColumn<int>("payloads");
        // Even an empty result sends one payload, because the field definitions travel in it.
        QTest::newRow("no rows") << 0 << 0 << 1;
        QTest::newRow("exactly one chunk") << proto::kRowsPerChunk << 0 << 1;
        QTest::newRow("one row over") << proto::kRowsPerChunk + 1 << 0 << 2;
        // Two full chunks and a third that lacks ten rows: a chunk need not be full.
        QTest::newRow("several chunks") << 3 * proto::kRowsPerChunk - 10 << 0 << 3;
        // ~3 MB in 300 rows: the byte limit closes payloads long before the row limit.
        QTest::newRow("big rows") << 300 << 10000 << 3;
    }

    // Rows arrive complete and in order; every payload but the last says more follow;
    // only the first carries "ok" and the field definitions; none grows far past the
    // byte limit.
    void chunking()
    {
        QFETCH(int, rowCount);
        QFETCH(int, textBytes);
        QFETCH(int, payloads);
        // The test empties and may alter the table with its own SQL, which is more than an
        // operator's policy is meant to allow.
        m_db->setAccessPolicy(AccessPolicy::Unrestricted);
        m_db->execute(QStringLiteral("delete from kh"));
        // The rows must be big; a server database holds texts to their declared width.
        QFETCH_GLOBAL(QString, backend);
        // Only the row with 10000 characters of text needs the wider column, so the others run on
        // the table as it is.
        if (textBytes > 100 && backend == u"postgresql")
            m_db->execute(QStringLiteral("alter table kh alter column address type varchar(20000)"));
        {
            // One transaction for up to thousands of rows, ended before the fetch begins.
            Transaction transaction(*m_db);
            const auto insert = m_db->prepare(QStringLiteral("insert into kh (khid, address) values (:id, :address)"));
            const QString address(textBytes, u'a');
            for (int i = 0; i < rowCount; ++i) {
                // Padded to six digits, so that text order equals the order of insertion: row 7 is
                // K000007 and row 10 is K000010.
                insert->bind({{QStringLiteral("id"), QStringLiteral("K%1").arg(i, 6, 10, QChar(u'0'))},
                              {QStringLiteral("address"), address}});
                // Stepping runs the insert. It gives no rows, so the body stays empty, and the
                // statement can be bound again for the next row.
                while (insert->next()) {
                }
            }
            transaction.commit();
        }
        const Fetched fetched = fetchAll(*m_object, kKh);
        QCOMPARE(fetched.payloads.size(), payloads);
        QCOMPARE(fetched.rows.size(), rowCount);
        for (int i = 0; i < rowCount; ++i)
            QCOMPARE(fetched.rows[i][0].toString(), QStringLiteral("K%1").arg(i, 6, 10, QChar(u'0')));
        for (int p = 0; p < fetched.payloads.size(); ++p) {
            const QCborMap &payload = fetched.payloads[p];
            const bool first = p == 0;
            const bool last = p == fetched.payloads.size() - 1;
            QCOMPARE(payload.value(QLatin1StringView("more")).toBool(), !last);
            QCOMPARE(payload.contains(QLatin1StringView("ok")), first);
            QCOMPARE(payload.contains(QLatin1StringView("fields")), first);
            // The first payload has "ok", "fields", "rows" and "more"; later ones have only the
            // last two. Counting the entries catches anything extra.
            QCOMPARE(payload.size(), first ? 4 : 2);
            QVERIFY(payload.value(QLatin1StringView("rows")).toArray().size() <= proto::kRowsPerChunk);
            // A payload may pass the limit by the row that fills it, so the allowance is one row's
            // text plus 1024 bytes for the rest of that row and the frame. With the big rows that
            // is 11024 bytes above the limit.
            QVERIFY(fetched.payloadBytes[p] <= PacketWriter::kChunkBytes + textBytes + 1024);
        }
        QCOMPARE(fetched.fields.size(), kKhFields.size());
    }

    // A command text sticks to its provider on this object: later requests without one
    // run it again; another command text replaces it.
    void commandTextStaysWithItsProvider()
    {
        // The text need not read the provider's own table: here the provider of customers gives
        // salespeople.
        QCOMPARE(fetchAll(*m_object, kKh, QStringLiteral("select * from ywy")).rowTexts(),
                 QStringList{"Y01|张三|NULL|NULL"});
        QCOMPARE(fetchAll(*m_object, kKh).rowTexts(), QStringList{"Y01|张三|NULL|NULL"});
        QCOMPARE(fetchAll(*m_object, QStringLiteral("DataSetProviderywy")).rowTexts(),
                 QStringList{"Y01|张三|NULL|NULL"}); // other providers keep their own
        QCOMPARE(fetchAll(*m_object, kKh, QStringLiteral("select * from kh")).rows.size(), 2);
        QCOMPARE(fetchAll(*m_object, kKh).rows.size(), 2);

        // A command text the database refuses still replaces the statement, and the
        // object stays usable.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, fetchAll(*m_object, kKh, QStringLiteral("select * from nosuch")));
        // Without a text of its own this fetch fails too, which shows that the refused text was
        // kept and not the one before it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, fetchAll(*m_object, kKh));
        QCOMPARE(fetchAll(*m_object, kKh, QStringLiteral("select khid from kh")).rows.size(), 2);
    }

    void objectsOnOneFileAreIndependent()
    {
        // A second connection to the same database, as a second client would have. It is declared
        // before its server object and so outlives it.
        const std::unique_ptr<Database> otherDb = Database::open(databasePath());
        otherDb->setAccessPolicy(AccessPolicy::Operator);
        ServerObject other(*otherDb);
        fetchAll(*m_object, kKh, QStringLiteral("select * from ywy"));
        fetchAll(*m_object, QStringLiteral("DataSetProviderhz"), QStringLiteral("select * from kh"));
        // The other object still runs its own statement and finds customers, although the first
        // one has been switched to salespeople.
        QCOMPARE(fetchAll(other, kKh).rows.first()[0].toString(), QStringLiteral("K01"));
        // A text given to this provider on one object must not give it a statement on the other.
        QVERIFY_THROWS_EXCEPTION(AppError, fetchAll(other, QStringLiteral("DataSetProviderhz")));
        QCOMPARE(fetchAll(*m_object, kKh).rows.first()[0].toString(), QStringLiteral("Y01"));
    }

    void hzRunsOnlyCommandTexts()
    {
        const QString hz = QStringLiteral("DataSetProviderhz");
        // Uses try and not the macro because the message is compared as well. QFAIL returns from
        // the test and throws nothing, so the handler below cannot swallow it.
        try {
            fetchAll(*m_object, hz);
            QFAIL("a fetch without any statement ran");
        } catch (const AppError &e) {
            QCOMPARE(e.message(), QStringLiteral("DataSetProviderhz 没有可执行的语句"));
        }
        QVERIFY_THROWS_EXCEPTION(AppError, m_object->execute(hz, QString(), {}));
        // Without a statement there is no table to write to, so changes are refused as well.
        QVERIFY_THROWS_EXCEPTION(AppError, m_object->apply(hz, khDelta({insertOf(1, k03())}), -1));
        // Asking for parameters is no error even then; there simply are none.
        QCOMPARE(m_object->params(hz), ParamList{});

        const QString summary = QStringLiteral("select khname, sum(money1) as je from xsdview group by khname");
        const Fetched first = fetchAll(*m_object, hz, summary);
        // The two lines of X001 add up to 3 + 0.5 = 3.5. X002 has no lines and so gives no group.
        QCOMPARE(first.rowTexts(), QStringList{"甲公司|3.5"});
        // A computed column has no declared type in a table, yet it must reach the client as a
        // number.
        QCOMPARE(int(first.fields[1].type), int(FieldType::Float));
        QCOMPARE(fetchAll(*m_object, hz).rowTexts(), first.rowTexts());
    }

    // NULL and empty text stay apart on the way to the client.
    void emptyTextIsNotNull()
    {
        const Fetched fetched = fetchAll(*m_object, QStringLiteral("DataSetProviderhz"),
                                         QStringLiteral("select '' as blank, tel, khid from kh where khid = 'K02'"));
        QCOMPARE(fetched.rows.size(), 1);
        // Looks at the CBOR types directly, because the comparison that matters is between an
        // empty string and a null, and K02 has both in this row.
        QVERIFY(fetched.rows[0][0].isString());
        QCOMPARE(fetched.rows[0][0].toString(), QString());
        QVERIFY(fetched.rows[0][1].isNull());
    }

    void unknownProviderIsRefused()
    {
        const QString name = QStringLiteral("DataSetProvidernosuch");
        // The failure macros return only from this lambda, so a failed case is recorded and the
        // ones after it still run.
        const auto expectRefused = [&](const std::function<void()> &request) {
            try {
                request();
                QFAIL("an unknown provider was accepted");
            } catch (const AppError &e) {
                // The message has to name the provider that was asked for.
                QVERIFY2(e.message().contains(name), qPrintable(e.message()));
            }
        };
        expectRefused([&] { fetchAll(*m_object, name); });
        expectRefused([&] { m_object->execute(name, QStringLiteral("delete from kh"), {}); });
        expectRefused([&] { m_object->apply(name, khDelta({insertOf(1, k03())}), -1); });
        expectRefused([&] { m_object->params(name); });
        // The two seeded customers are still there: neither the delete nor the insert reached the
        // table.
        QCOMPARE(rows(QStringLiteral("select count(*) from kh")), QStringList{"2"});
    }

    // Markers of the current statement are the provider's parameters; values travel
    // bound, typed, never spliced.
    void parametersBindByName()
    {
        const QString lines = QStringLiteral("DataSetProviderxsdzb2");
        // The provider's own statement has no markers.
        QCOMPARE(m_object->params(lines), ParamList{});
        // ":x" stands inside a text literal and must not be taken for a marker, as the list of
        // parameters below confirms.
        const QString sql = QStringLiteral("select * from xsdzb where xsdid = :xsdid and quantity1 >= :qty and chname <> ':x'");
        const Fetched fetched = fetchAll(*m_object, lines, sql,
                                         {{QStringLiteral("qty"), 1.5}, {QStringLiteral("xsdid"), text("X001")}});
        // C01 has quantity 2 and passes 1.5, while C02 has 1 and does not. The values were given
        // in the other order than the markers, so they must be matched by name.
        QCOMPARE(fetched.rowTexts(), QStringList{"X001|C01|螺丝|M6|盒|2|1.5|3"});
        // Parameters are listed in the order of their markers, with empty values: what was bound
        // before is not given back.
        const ParamList expected{{QStringLiteral("xsdid"), QVariant()}, {QStringLiteral("qty"), QVariant()}};
        QCOMPARE(m_object->params(lines), expected);

        // A value that looks like SQL stays a value.
        const Fetched none = fetchAll(*m_object, lines, QString(),
                                      {{QStringLiteral("xsdid"), text("X001' or '1'='1")}, {QStringLiteral("qty"), 0}});
        // The quantity 0 lets both lines of X001 through, so zero rows can only come from the
        // invoice number having been compared as one whole text.
        QCOMPARE(none.rows.size(), 0);
    }

    void executeRunsAndKeepsTheStatement()
    {
        const QString hz = QStringLiteral("DataSetProviderhz");
        const QString sql = QStringLiteral("update kh set tel = :tel where khid <> :keep");
        // The result is the number of rows changed. No customer is called "none", so both are.
        QCOMPARE(m_object->execute(hz, sql, {{QStringLiteral("tel"), text("999")}, {QStringLiteral("keep"), text("none")}}), 2);
        QCOMPARE(rows(QStringLiteral("select tel from kh order by khid")), (QStringList{"999", "999"}));
        const ParamList expected{{QStringLiteral("tel"), QVariant()}, {QStringLiteral("keep"), QVariant()}};
        QCOMPARE(m_object->params(hz), expected);
        // With an empty text the kept statement runs again with new values; now K01 is spared and
        // one row changes.
        QCOMPARE(m_object->execute(hz, QString(), {{QStringLiteral("tel"), text("1")}, {QStringLiteral("keep"), text("K01")}}), 1);
        QCOMPARE(rows(QStringLiteral("select tel from kh order by khid")), (QStringList{"999", "1"}));
    }

    // A fetch must not run a statement that returns no rows.
    void packetsFollowTheKeyOnEveryBackend_data()
    {
        // An empty lower or upper means that the packet has no bound on that side. size is the
        // number of rows asked for, backward takes them from the end of the range, and expected
        // lists the invoice numbers in ascending order, whichever way they were taken.
        QTest::addColumn<QString>("lower");
        QTest::addColumn<bool>("inclusive");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<bool>("upperInclusive");
        QTest::addColumn<bool>("backward");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("wholeKeys");
        QTest::addColumn<bool>("boundsInStatement");
        QTest::newRow("first packet") << "" << false << "" << false << false << 3 << QStringList{"P00", "P01", "P02"} << "xsdid" << false << false;
        QTest::newRow("after a key") << "P02" << false << "" << false << false << 3 << QStringList{"P03", "P04", "P05"} << "xsdid" << false << false;
        QTest::newRow("from a key") << "P02" << true << "" << false << false << 3 << QStringList{"P02", "P03", "P04"} << "xsdid" << false << false;
        // The last three rows are taken, but they still arrive in ascending order.
        QTest::newRow("last packet") << "" << false << "" << false << true << 3 << QStringList{"P07", "P08", "P09"} << "xsdid" << false << false;
        // Reading backward from an exclusive bound gives the rows just before it: P03 and P04, not
        // P00 and P01.
        QTest::newRow("before a key") << "" << false << "P05" << false << true << 2 << QStringList{"P03", "P04"} << "xsdid" << false << false;
        // Fewer rows than asked for: the range ends before the packet is full.
        QTest::newRow("between two keys") << "P02" << false << "P05" << false << false << 10 << QStringList{"P03", "P04"} << "xsdid" << false << false;
        QTest::newRow("one key alone") << "P04" << true << "P04" << true << false << 10 << QStringList{"P04"} << "xsdid" << false << false;
        QTest::newRow("up to a key") << "P02" << false << "P04" << true << false << 10 << QStringList{"P03", "P04"} << "xsdid" << false << false;
        // Keys that repeat (customer names A: P00-P02, B: P03-P06, C: P07-P09) come whole.
        const QStringList a{"P00", "P01", "P02"}, b{"P03", "P04", "P05", "P06"}, c{"P07", "P08", "P09"};
        // Two rows are asked for, P00 and P01. Both belong to A, which goes on with P02, so the
        // packet grows to three.
        QTest::newRow("whole keys: the key of the last row goes on") << "" << false << "" << false << false << 2 << a << "khname" << true << false;
        // Here the third row is the last of A. The packet must stop there and not start on B.
        QTest::newRow("whole keys: a key ends with the packet") << "" << false << "" << false << false << 3 << a << "khname" << true << false;
        QTest::newRow("whole keys: after a key") << "A" << false << "" << false << false << 1 << b << "khname" << true << false;
        // The last four rows are P06 to P09. P06 belongs to B, so the rest of B comes as well and
        // the packet has seven rows.
        QTest::newRow("whole keys: last packet") << "" << false << "" << false << true << 4 << b + c << "khname" << true << false;
        QTest::newRow("whole keys: before a key") << "" << false << "C" << false << true << 1 << b << "khname" << true << false;
        // Five rows after A are P03 to P07. P07 is the first of C, so P08 and P09 follow.
        QTest::newRow("whole keys: up to a key") << "A" << false << "C" << true << false << 5 << b + c << "khname" << true << false;
        // C is the last key, and an empty packet is a normal answer.
        QTest::newRow("whole keys: past the end") << "C" << false << "" << false << false << 3 << QStringList{} << "khname" << true << false;
        // A statement may name the packet's bounds to apply them early (null when absent).
        QTest::newRow("bounds in the statement: none") << "" << false << "" << false << false << 2 << QStringList{"P00", "P01"} << "xsdid" << false << true;
        QTest::newRow("bounds in the statement: after a key") << "P02" << false << "" << false << false << 2 << QStringList{"P03", "P04"} << "xsdid" << false << true;
        QTest::newRow("bounds in the statement: between keys") << "P02" << false << "P05" << false << false << 9 << QStringList{"P03", "P04"} << "xsdid" << false << true;
        // Applying the bounds early must not cut a key short: the same seven rows come as without
        // them in the statement.
        QTest::newRow("bounds in the statement: whole keys, last packet") << "" << false << "" << false << true << 4 << b + c << "khname" << true << true;
        // As a plain value the bound sorts after all the P numbers, so nothing follows it. If the
        // quote ended a literal, the condition would hold for all rows, and with size 20 all ten
        // would show.
        QTest::newRow("quote in a bound") << "Q' or '1'='1" << false << "" << false << false << 20 << QStringList{} << "xsdid" << false << false;
    }
    void packetsFollowTheKeyOnEveryBackend()
    {
        QFETCH(QString, lower);
        QFETCH(bool, inclusive);
        QFETCH(QString, upper);
        QFETCH(bool, upperInclusive);
        QFETCH(bool, backward);
        QFETCH(int, size);
        QFETCH(QStringList, expected);
        QFETCH(QString, key);
        QFETCH(bool, wholeKeys);
        QFETCH(bool, boundsInStatement);
        // Stored from P09 down to P00, so that ascending order cannot come from the order of
        // storage. The names split the ten rows into A (0 to 2), B (3 to 6) and C (7 to 9).
        for (int i = 9; i >= 0; --i)
            m_db->execute(QStringLiteral("insert into xsdtb (xsdid, khname) values ('P%1', '%2')")
                              .arg(i, 2, 10, QLatin1Char('0'))
                              .arg(QLatin1Char(i < 3 ? 'A' : i < 7 ? 'B' : 'C')));
        // The only line among these invoices, so the nested sets can be told apart below.
        m_db->execute(QStringLiteral("insert into xsdzb (xsdid, chid) values ('P03', 'C01')"));
        PacketSpec packet;
        packet.size = size;
        packet.keyField = key;
        packet.wholeKeys = wholeKeys;
        // The bound is left unset for an empty text, since setting it to "" would be a bound of
        // its own.
        if (!lower.isEmpty())
            packet.lower = lower;
        packet.lowerInclusive = inclusive;
        if (!upper.isEmpty())
            packet.upper = upper;
        packet.upperInclusive = upperInclusive;
        packet.backward = backward;
        // The pattern keeps the seeded X001 and X002 out.
        QString statement = QStringLiteral("select * from xsdtb where xsdid like 'P%'");
        // Both conditions include the bound itself, even where the packet excludes it: after P02
        // the statement still lets P02 through, and the packet's own rule has to drop it. arg() is
        // applied only to the added piece, so the percent sign of 'P%' is not touched.
        if (boundsInStatement)
            statement += QStringLiteral(" and (cast(:packet_lower_bound as varchar) is null or %1 >= :packet_lower_bound) and "
                                        "(cast(:packet_upper_bound as varchar) is null or %1 <= :packet_upper_bound)")
                             .arg(key);
        // A statement may end in a line comment. Anything the server added behind it on the same
        // line would become part of that comment and be lost.
        statement += QStringLiteral(" -- the invoices of this case");
        QList<QCborArray> rows;
        QList<FieldDef> fields;
        m_object->fetchPacket(QStringLiteral("DataSetProviderxsdtb"),
                              statement, {},
                              packet, [&](const QByteArray &payload) {
                                  const QCborMap map = QCborValue::fromCbor(payload).toMap();
                                  // The definitions are taken once, from the first payload that
                                  // brings them.
                                  if (fields.isEmpty())
                                      fields = fieldDefsFromCbor(map.value(QLatin1StringView("fields")));
                                  for (const QCborValue &row : map.value(QLatin1StringView("rows")).toArray())
                                      rows.append(row.toArray());
                              });
        QStringList keys;
        // The nested field is found by its type, so the test does not depend on its position.
        int nested = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].type == FieldType::Nested)
                nested = i;
        QVERIFY(nested >= 0); // lines travel nested under their header, as in a whole fetch
        for (const QCborArray &row : std::as_const(rows)) {
            keys.append(row.at(0).toString());
            // P03 carries its one line and the others an empty set.
            QCOMPARE(row.at(nested).toArray().size(), row.at(0).toString() == u"P03" ? 1 : 0);
        }
        // Rows of one key come in the database's order.
        if (wholeKeys)
            keys.sort();
        QCOMPARE(keys, expected);
    }

    void fetchRefusesStatementsWithoutRows()
    {
        // A delete gives no rows, so the fetch must refuse it before it takes effect; the count
        // that follows proves that nothing was deleted.
        QVERIFY_THROWS_EXCEPTION(AppError, fetchAll(*m_object, kKh, QStringLiteral("delete from kh")));
        QCOMPARE(rows(QStringLiteral("select count(*) from kh")), QStringList{"2"});
    }

    void tableOfStatement_data()
    {
        // An empty expected table means that no table could be determined. The apply tests use the
        // outcome of this: with a command text in force, changes go to the table it names.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("table");
        QTest::newRow("double blank") << "select * from  xsdtb" << "xsdtb";
        QTest::newRow("trailing blank") << "select * from  xsdzb " << "xsdzb";
        QTest::newRow("upper case, where") << "SELECT * FROM kh WHERE khid=:khid" << "kh";
        // Words inside literals, and in the next row inside comments, do not count as a FROM.
        QTest::newRow("from in a literal") << "select 'from ywy' as a from ch" << "ch";
        QTest::newRow("from in a comment") << "-- from ywy\nselect * /* from kh */ from chfl" << "chfl";
        QTest::newRow("quoted name") << "select * from \"user\"" << "user";
        QTest::newRow("bracketed name") << "select * from [xsdzb] where 1" << "xsdzb";
        // The keyword must be a word of its own: "fromage" only starts with it.
        QTest::newRow("word containing from") << "select fromage from kh" << "kh";
        QTest::newRow("line break") << "select *\nfrom\tywy" << "ywy";
        // The search goes on into the parentheses and finds the first name that follows a FROM
        // there.
        QTest::newRow("subquery") << "select * from (select * from kh) t" << "kh";
        QTest::newRow("no from") << "select 1" << "";
        // A name with a schema in front is not resolved, and the result is empty instead of
        // "main".
        QTest::newRow("qualified") << "select * from main.kh" << "";
        QTest::newRow("empty") << "" << "";
    }

    void tableOfStatement()
    {
        QFETCH(QString, sql);
        QFETCH(QString, table);
        QCOMPARE(firstTableAfterFrom(sql), table);
    }

    void apply_data()
    {
        // Each row is one request and its outcome. maxErrors is the number of failures tolerated:
        // 0 rolls back on the first one, and -1 never does. If refusal is set, the whole request
        // must throw, and failedIds, message and committed are not looked at. The expected rows of
        // check are compared in both cases.
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("commandText"); // fetched first when set
        QTest::addColumn<QStringList>("seed");
        QTest::addColumn<Delta>("delta");
        QTest::addColumn<int>("maxErrors");
        QTest::addColumn<QString>("refusal");     // the request fails with this in its message
        QTest::addColumn<QList<qint64>>("failedIds");
        QTest::addColumn<QString>("message");     // in the first failure's message
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QStringList>("expected");

        const QString customers = QStringLiteral("select khid, khname, tel from kh order by khid");
        const QString allLines = QStringLiteral("select xsdid, chid, ggxh, price1 from xsdzb order by xsdid, chid, price1");
        // Shows headers as "h X001" and lines as "l X001 C01" in a single sorted list, so one
        // comparison covers both tables.
        const QString everything = QStringLiteral(
            "select 'h ' || xsdid from xsdtb union all select 'l ' || xsdid || ' ' || chid from xsdzb order by 1");
        const QStringList untouchedCustomers{"K01|甲公司|111", "K02|乙公司|NULL"};
        const QStringList untouchedLines{"X001|C01|M6|1.5", "X001|C02|NULL|0.5"};
        const QString stale = QStringLiteral("记录已被其他用户修改或删除");
        using Ids = QList<qint64>;

        QTest::newRow("insert") << kKh << "" << QStringList{} << khDelta({insertOf(1, k03())}) << 0 << ""
                                << Ids{} << "" << true << customers
                                << QStringList{"K01|甲公司|111", "K02|乙公司|NULL", "K03|丙公司|NULL"};
        QTest::newRow("modify") << kKh << "" << QStringList{}
                                << khDelta({modifyOf(1, k01(), with(k01(), 1, text("甲公司新")))}) << 0 << ""
                                << Ids{} << "" << true << customers
                                << QStringList{"K01|甲公司新|111", "K02|乙公司|NULL"};
        // K02 has NULL in four columns. In SQL a comparison with NULL using "=" is never true, so
        // the server must find these columns in another way, or the row would be taken for a stale
        // one.
        QTest::newRow("modify locates NULLs") << kKh << "" << QStringList{}
                                              << khDelta({modifyOf(1, k02(), with(k02(), 2, text("222")))}) << 0
                                              << "" << Ids{} << "" << true << customers
                                              << QStringList{"K01|甲公司|111", "K02|乙公司|222"};
        QTest::newRow("delete locates NULLs") << kKh << "" << QStringList{} << khDelta({deleteOf(1, k02())}) << 0
                                              << "" << Ids{} << "" << true << customers
                                              << QStringList{"K01|甲公司|111"};
        // The old name does not match the stored one, so no row is found and id 7 is reported.
        // With -1 the request still commits, although there is nothing to store.
        QTest::newRow("modify of a row changed meanwhile")
            << kKh << "" << QStringList{}
            << khDelta({modifyOf(7, with(k01(), 1, text("旧名")), with(k01(), 1, text("新名")))}) << -1 << ""
            << Ids{7} << stale << true << customers << untouchedCustomers;
        QTest::newRow("delete of a row deleted meanwhile")
            << kKh << "" << QStringList{} << khDelta({deleteOf(4, k03())}) << -1 << "" << Ids{4} << stale << true
            << customers << untouchedCustomers;
        // K01 already exists. This is a failure but not a conflict, because nobody changed the row
        // meanwhile.
        QTest::newRow("duplicate key") << kKh << "" << QStringList{}
                                       << khDelta({insertOf(3, with(k01(), 1, text("重复")))}) << -1 << "" << Ids{3}
                                       << "数据重复" << true << customers << untouchedCustomers;
        // Changes 1 and 3 are good in themselves, but the failure of 2 exceeds the limit of 0.
        // Nothing is stored, and only the id that failed is reported.
        QTest::newRow("max errors 0: one failure stores nothing")
            << kKh << "" << QStringList{}
            << khDelta({insertOf(1, k03()), modifyOf(2, with(k01(), 1, text("旧名")), k01()),
                        modifyOf(3, k02(), with(k02(), 1, text("不应保存")))})
            << 0 << "" << Ids{2} << stale << false << customers << untouchedCustomers;
        // The same kind of request with -1: changes 1 and 3 are stored, and change 2 is reported
        // alone.
        QTest::newRow("max errors -1: the good ones are stored")
            << kKh << "" << QStringList{}
            << khDelta({insertOf(1, k03()), modifyOf(2, with(k01(), 1, text("旧名")), k01()),
                        modifyOf(3, k02(), with(k02(), 1, text("乙公司新")))})
            << -1 << "" << Ids{2} << stale << true << customers
            << QStringList{"K01|甲公司|111", "K02|乙公司新|NULL", "K03|丙公司|NULL"};
        // The delete has an outdated name and the insert repeats K01. Two failures are more than
        // the one allowed, so the good insert of K03 is undone as well.
        QTest::newRow("max errors 1 with two failures rolls back")
            << kKh << "" << QStringList{}
            << khDelta({insertOf(1, k03()), deleteOf(2, with(k01(), 1, text("旧名"))), insertOf(3, k01())})
            << 1 << "" << Ids{2, 3} << stale << false << customers << untouchedCustomers;
        // The seed doubles the line C01, so the old values match two rows and the change cannot
        // tell which is meant. That refuses the whole request even with -1, and the insert of C09
        // before it must leave no trace.
        QTest::newRow("rows equal in every column fail the request")
            << "DataSetProviderxsdzb2" << "" << QStringList{"insert into xsdzb select * from xsdzb where chid = 'C01'"}
            << lineDelta({insertOf(1, newLine("X002", "C09")), modifyOf(2, line1(), with(line1(), 6, 9.0))}) << -1
            << "2 条" << Ids{} << "" << false << allLines
            << QStringList{"X001|C01|M6|1.5", "X001|C01|M6|1.5", "X001|C02|NULL|0.5"};
        QTest::newRow("unknown field is refused")
            << kKh << "" << QStringList{}
            << Delta{QStringList{"khid", "password1"}, {}, {}, {insertOf(1, {text("K03"), text("x")})}} << -1
            << "password1" << Ids{} << "" << false << customers << untouchedCustomers;
        // The second change has three values for nine fields. The new header X009 in front of it
        // is in order and must still not be stored.
        QTest::newRow("values not matching the fields are refused")
            << kHeaders << "" << QStringList{}
            << headerDelta({insertOf(1, with(x001(), 0, text("X009"))),
                            unchangedOf(2, x001().mid(0, 3), {insertOf(3, newLine("X001", "C09"))})})
            << -1 << "取值个数" << Ids{} << "" << false << everything
            << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02"};
        QTest::newRow("lines through a provider without lines are refused")
            << kKh << "" << QStringList{}
            << Delta{kKhFields, QStringLiteral("ADOQueryxsdzb"), kLineFields,
                     {insertOf(1, k03(), {insertOf(2, newLine("X001", "C09"))})}}
            << -1 << "不接收明细变更" << Ids{} << "" << false << customers << untouchedCustomers;
        // The text fetched beforehand makes this provider read ywy, so an insert through it goes
        // there and not into kh.
        QTest::newRow("writes go to the table of the command text")
            << kKh << "select * from ywy" << QStringList{}
            << Delta{QStringList{"ywyid", "ywyname", "tel", "address"}, {}, {}, {insertOf(1, {text("Y02"), text("李四"), {}, {}})}}
            << 0 << "" << Ids{} << "" << true << QStringLiteral("select ywyid from ywy order by 1")
            << QStringList{"Y01", "Y02"};
        // Three kinds of line change in one request: C09 is added at price 2, C01 goes, and C02
        // rises from 0.5 to 0.75.
        QTest::newRow("line changes under an unchanged header")
            << kHeaders << "" << QStringList{}
            << headerDelta({unchangedOf(1, x001(), {insertOf(2, newLine("X001", "C09")), deleteOf(3, line1()),
                                                    modifyOf(4, line2(), with(line2(), 6, 0.75))})})
            << 0 << "" << Ids{} << "" << true << allLines << QStringList{"X001|C02|NULL|0.75", "X001|C09|NULL|2"};
        // The price 9.0 does not match the stored 1.5, so the delete fails under the line's id, 3,
        // and not under the header's. The limit of 0 then takes back the new line too.
        QTest::newRow("a failed line counts with its own id")
            << kHeaders << "" << QStringList{}
            << headerDelta({unchangedOf(1, x001(), {insertOf(2, newLine("X001", "C09")),
                                                    deleteOf(3, with(line1(), 6, 9.0))})})
            << 0 << "" << Ids{3} << stale << false << allLines << untouchedLines;
        QTest::newRow("new header with its lines")
            << kHeaders << "" << QStringList{}
            << headerDelta({insertOf(1, with(x001(), 0, text("X009")),
                                     {insertOf(2, newLine("X009", "C01")), insertOf(3, newLine("X009", "C02"))})})
            << 0 << "" << Ids{} << "" << true << everything
            << QStringList{"h X001", "h X002", "h X009", "l X001 C01", "l X001 C02", "l X009 C01", "l X009 C02"};
        // X002 exists, so the header fails, and its line is reported with it and not stored under
        // the older X002. The independent header X003 is saved.
        QTest::newRow("a header that fails takes its lines with it")
            << kHeaders << "" << QStringList{}
            << headerDelta({insertOf(1, with(x001(), 0, text("X002")), {insertOf(2, newLine("X002", "C01"))}),
                            insertOf(3, with(x001(), 0, text("X003")))})
            << -1 << "" << Ids{1, 2} << "数据重复" << true << everything
            << QStringList{"h X001", "h X002", "h X003", "l X001 C01", "l X001 C02"};
        // The delta names no lines, yet both lines of X001 go with their header.
        QTest::newRow("deleting a header deletes its lines")
            << kHeaders << "" << QStringList{} << headerDelta({deleteOf(1, x001())}) << 0 << "" << Ids{} << "" << true
            << everything << QStringList{"h X002"};
        // The stored shrname is NULL, so the header does not match. The listed line does match,
        // but it must stay, because its invoice stays.
        QTest::newRow("a stale header delete keeps its lines")
            << kHeaders << "" << QStringList{}
            << headerDelta({{1, DeltaChange::Kind::Delete, with(x001(), 7, text("审核人")), {}, {deleteOf(2, line1())}}})
            << -1 << "" << Ids{1, 2} << stale << true << everything
            << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02"};
        // Only the header is changed; its two lines must take on the new number X100 or they would
        // be left without an invoice.
        QTest::newRow("a new number carries the lines along")
            << kHeaders << "" << QStringList{} << headerDelta({modifyOf(1, x001(), with(x001(), 0, text("X100")))})
            << 0 << "" << Ids{} << "" << true << everything
            << QStringList{"h X002", "h X100", "l X100 C01", "l X100 C02"};
        // A line as the client saw it, listed for comparison only and not as a change.
        const auto shown = [](qint64 id, const QVariantList &line) {
            return DeltaChange{id, DeltaChange::Kind::Unchanged, line, {}, {}};
        };
        // linesListed says that the list is complete. Even an empty list then claims something,
        // namely that the client saw no lines, whereas without the flag a header delete takes
        // whatever lines are stored.
        const auto deleteShown = [](const QList<DeltaChange> &lines, const QVariantList &header = x001()) {
            DeltaChange deleted{1, DeltaChange::Kind::Delete, header, {}, lines};
            deleted.linesListed = true;
            return headerDelta({deleted});
        };
        // X002 exactly as seeded, since the delete must find it by these values.
        const QVariantList x002{text("X002"), text("2024-01-03"), text("K02"), text("乙公司"), text("Y01"),
                                text("张三"), text("admin"), {}, false};
        QTest::newRow("a header delete listing the lines shown deletes them")
            << kHeaders << "" << QStringList{} << deleteShown({shown(2, line1()), shown(3, line2())}) << 0 << ""
            << Ids{} << "" << true << everything << QStringList{"h X002"};
        // Three lines are stored and the client saw two. The whole invoice is kept, and the header
        // and both listed lines are reported as failed.
        QTest::newRow("a header delete listing lines keeps an invoice that got another line")
            << kHeaders << "" << QStringList{"insert into xsdzb values ('X001', 'C03', '垫片', NULL, '个', 3, 2, 6)"}
            << deleteShown({shown(2, line1()), shown(3, line2())}) << 0 << "" << Ids{1, 2, 3} << "与您看到的不同"
            << false << everything << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02", "l X001 C03"};
        // The number of lines is right, but the stored price of C02 is now 9 and not 0.5, so the
        // contents must be compared as well.
        QTest::newRow("a header delete listing lines keeps an invoice whose line changed")
            << kHeaders << "" << QStringList{"update xsdzb set price1 = 9 where chid = 'C02'"}
            << deleteShown({shown(2, line1()), shown(3, line2())}) << 0 << "" << Ids{1, 2, 3} << "与您看到的不同"
            << false << everything << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02"};
        // C01 is stored twice and listed twice, so the lists agree, although the two lines cannot
        // be told apart.
        QTest::newRow("a header delete counts lines equal in every column")
            << kHeaders << "" << QStringList{"insert into xsdzb select * from xsdzb where chid = 'C01'"}
            << deleteShown({shown(2, line1()), shown(3, line1()), shown(4, line2())}) << 0 << "" << Ids{} << ""
            << true << everything << QStringList{"h X002"};
        // Here C01 is stored twice but listed once. Looking up each listed line would find them
        // all, so equal lines have to be counted.
        QTest::newRow("a header delete missing one of two equal lines is refused")
            << kHeaders << "" << QStringList{"insert into xsdzb select * from xsdzb where chid = 'C01'"}
            << deleteShown({shown(2, line1()), shown(3, line2())}) << 0 << "" << Ids{1, 2, 3} << "与您看到的不同"
            << false << everything << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C01", "l X001 C02"};
        QTest::newRow("a header delete listing no lines deletes an invoice without lines")
            << kHeaders << "" << QStringList{} << deleteShown({}, x002) << 0 << "" << Ids{} << "" << true
            << everything << QStringList{"h X001", "l X001 C01", "l X001 C02"};
        // The empty list does not fit the stored line, so the delete fails. Only the header has an
        // id to report.
        QTest::newRow("a header delete listing no lines keeps an invoice that got a line")
            << kHeaders << "" << QStringList{"insert into xsdzb values ('X002', 'C03', '垫片', NULL, '个', 3, 2, 6)"}
            << deleteShown({}, x002) << 0 << "" << Ids{1} << "与您看到的不同" << false << everything
            << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02", "l X002 C03"};
        // One message collects all the unknown codes, the customer and both goods, so the user can
        // correct them together. C01 exists and is not named, but its line, id 3, fails with the
        // invoice.
        QTest::newRow("an invoice of codes not stored names them all")
            << kHeaders << "" << QStringList{}
            << headerDelta({insertOf(1, with(with(x001(), 0, text("X009")), 2, text("K09")),
                                     {insertOf(2, newLine("X009", "C77")), insertOf(3, newLine("X009", "C01")),
                                      insertOf(4, newLine("X009", "C78"))})})
            << 0 << "" << Ids{1, 2, 3, 4} << "客户 K09；存货 C77、C78" << false << everything
            << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02"};
        QTest::newRow("a line of goods not stored names the goods")
            << kHeaders << "" << QStringList{}
            << headerDelta({unchangedOf(1, x001(), {insertOf(2, newLine("X001", "C77"))})}) << 0 << "" << Ids{2}
            << "存货 C77" << false << everything << QStringList{"h X001", "h X002", "l X001 C01", "l X001 C02"};
        // Long runs of new lines go to the database many rows at a time; a refused one
        // among them is still answered alone.
        const auto manyLines = [](int count, int refusedAt) {
            QList<DeltaChange> lines;
            // The header has id 1, so line i gets id 2 + i. A refusedAt of -1 matches no line and
            // leaves them all good.
            for (int i = 0; i < count; ++i)
                lines.append(insertOf(2 + i, newLine("X001", i == refusedAt ? "C77" : "C01")));
            return headerDelta({unchangedOf(1, x001(), lines)});
        };
        // Counts the lines for each goods code, since a hundred equal lines would be unwieldy to
        // list.
        const QString goodsCount = QStringLiteral("select chid, count(*) from xsdzb group by chid order by chid");
        // The hundred new lines and the seeded one make 101.
        QTest::newRow("a hundred new lines") << kHeaders << "" << QStringList{} << manyLines(100, -1) << 0 << ""
                                             << Ids{} << "" << true << goodsCount << QStringList{"C01|101", "C02|1"};
        QTest::newRow("a refused line among seventy new ones")
            << kHeaders << "" << QStringList{} << manyLines(70, 40) << -1 << "" << Ids{42} << "存货 C77" << true
            << goodsCount << QStringList{"C01|70", "C02|1"};
        // This provider serves the headers alone. Deleting through it leaves the lines of X001 in
        // place.
        QTest::newRow("no cascade through xsdtb2")
            << "DataSetProviderxsdtb2" << "" << QStringList{}
            << Delta{kHeaderFields, {}, {}, {deleteOf(1, x001())}} << 0 << "" << Ids{} << "" << true << everything
            << QStringList{"h X002", "l X001 C01", "l X001 C02"};
    }

    void apply()
    {
        QFETCH(QString, provider);
        QFETCH(QString, commandText);
        QFETCH(QStringList, seed);
        QFETCH(Delta, delta);
        QFETCH(int, maxErrors);
        QFETCH(QString, refusal);
        QFETCH(QList<qint64>, failedIds);
        QFETCH(QString, message);
        QFETCH(bool, committed);
        QFETCH(QString, check);
        QFETCH(QStringList, expected);

        // The extra rows stand for the work of other users, so they are written without the
        // operator's limits; the policy is put back before the request under test.
        m_db->setAccessPolicy(AccessPolicy::Unrestricted);
        for (const QString &sql : seed)
            m_db->execute(sql);
        m_db->setAccessPolicy(AccessPolicy::Operator);
        // Leaves its statement with the provider, which decides the table that the changes are
        // written to.
        if (!commandText.isEmpty())
            fetchAll(*m_object, provider, commandText);

        // A refused request throws and gives no result; a failed row does not throw but is listed
        // in the result.
        if (!refusal.isEmpty()) {
            try {
                m_object->apply(provider, delta, maxErrors);
                QFAIL("the request was not refused");
            } catch (const AppError &e) {
                QVERIFY2(e.message().contains(refusal), qPrintable(e.message()));
            }
        } else {
            const ApplyResult result = m_object->apply(provider, delta, maxErrors);
            QList<qint64> ids;
            for (const auto &failure : result.errors)
                ids.append(failure.id);
            // The order counts too: failures are listed in the order of the changes.
            QCOMPARE(ids, failedIds);
            // The count includes failed lines as well as headers.
            QCOMPARE(result.errorCount, int(failedIds.size()));
            QCOMPARE(result.committed, committed);
            if (!message.isEmpty())
                QVERIFY2(result.errors.first().message.contains(message, Qt::CaseInsensitive), qPrintable(result.errors.first().message));
            // Only a row that someone else changed or deleted is a conflict.
            if (!result.errors.isEmpty())
                QCOMPARE(result.errors.first().conflict, message == u"记录已被其他用户修改或删除" || message == u"与您看到的不同");
        }
        // Runs after a refusal as well, to show that a request which threw has stored nothing.
        QCOMPARE(rows(check), expected);
        // Whatever happened, the connection is left outside any transaction.
        m_db->begin();
        m_db->rollback();
    }
};

QTEST_GUILESS_MAIN(TestProviders)
#include "tst_providers.moc"
