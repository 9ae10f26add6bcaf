// The compact row store: every kind of cell survives encoding, decoding from the
// wire, typed reading and comparison; and the change log keeps its order.
#include "ChangeLog.h"
#include "Error.h"
#include "PackedRow.h"
#include "RecordStore.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDateTime>
#include <QTest>

Q_DECLARE_METATYPE(FieldType)

class TestPackedRow : public QObject {
    Q_OBJECT

private slots:
    void valuesRoundTrip_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null text") << FieldType::String << QVariant();
        QTest::newRow("chinese text") << FieldType::String << QVariant(QStringLiteral("华联超市（总店）"));
        QTest::newRow("text with NUL and emoji") << FieldType::String << QVariant(QString::fromUtf8("a\0b😀", 7));
        QTest::newRow("long text") << FieldType::String << QVariant(QString(300, u'字'));
        QTest::newRow("zero") << FieldType::Integer << QVariant(qint64(0));
        QTest::newRow("negative") << FieldType::Integer << QVariant(qint64(-1234567890123));
        QTest::newRow("int64 max") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("int64 min") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("cents") << FieldType::Float << QVariant(0.1 + 0.2);
        QTest::newRow("negative float") << FieldType::Float << QVariant(-3.25);
        QTest::newRow("true") << FieldType::Boolean << QVariant(true);
        QTest::newRow("false") << FieldType::Boolean << QVariant(false);
        QTest::newRow("bytes") << FieldType::Blob << QVariant(QByteArray("\x00\xff\x10", 3));
        QTest::newRow("date-time") << FieldType::DateTime
                                   << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC));
    }
    void valuesRoundTrip()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);
        const QList<FieldDef> fields{{QStringLiteral("before"), FieldType::String, 0, false, {}},
                                     {QStringLiteral("x"), type, 0, false, {}},
                                     {QStringLiteral("after"), FieldType::Integer, 0, false, {}}};
        const QVariantList values{QStringLiteral("前"), value, qint64(7)};

        // Through values, and through the wire's CBOR.
        const PackedRow direct = PackedRow::fromValues(fields, values);
        QCborArray cbor;
        cbor.append(QStringLiteral("前"));
        if (type == FieldType::DateTime)
            cbor.append(QCborValue(value.toDateTime()));
        else
            cbor.append(QCborValue::fromVariant(value));
        cbor.append(7);
        const QByteArray bytes = cbor.toCborValue().toCbor();
        QCborStreamReader reader(bytes);
        QVERIFY(reader.enterContainer());
        RowWriter writer;
        while (reader.hasNext())
            writer.appendCbor(reader);
        const PackedRow wire = writer.take();

        for (const PackedRow *row : {&direct, &wire}) {
            QCOMPARE(row->value(0, FieldType::String).toString(), QStringLiteral("前"));
            const QVariant got = row->value(1, type);
            QCOMPARE(got.isValid(), value.isValid());
            if (value.isValid())
                QCOMPARE(compareValues(got, value, type), 0);
            QCOMPARE(row->value(2, FieldType::Integer).toLongLong(), 7);
            QCOMPARE(row->values(fields).size(), 3);
        }
    }

    void malformedCellsAreRefused()
    {
        QCborArray nested{QCborArray{1}};
        const QByteArray bytes = nested.toCborValue().toCbor();
        QCborStreamReader reader(bytes);
        QVERIFY(reader.enterContainer());
        RowWriter writer;
        QVERIFY_THROWS_EXCEPTION(ProtocolError, writer.appendCbor(reader));
    }

    void integerCellsReadAsFloatsInFloatFields()
    {
        // SQLite keeps 10.0 in a REAL column as 10 on the wire at times.
        RowWriter writer;
        writer.appendInteger(10);
        QCOMPARE(writer.take().value(0, FieldType::Float).typeId(), QMetaType::Double);
    }

    void comparisonIsTyped_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers not text") << FieldType::Float << QVariant(9.0) << QVariant(10.0) << -1;
        QTest::newRow("null first") << FieldType::String << QVariant() << QVariant(QStringLiteral("")) << -1;
        QTest::newRow("equal text") << FieldType::String << QVariant(QStringLiteral("53")) << QVariant(QStringLiteral("53")) << 0;
        QTest::newRow("integers") << FieldType::Integer << QVariant(qint64(100)) << QVariant(qint64(-5)) << 1;
    }
    void comparisonIsTyped()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(int, expected);
        QCOMPARE(compareValues(a, b, type), expected);
        QCOMPARE(compareValues(b, a, type), -expected);
    }

    void changeLogOrderAndAcceptance()
    {
        RecordStore store;
        store.fields = {{QStringLiteral("id"), FieldType::String, 0, false, {}},
                        {QStringLiteral("lines"), FieldType::Nested, 0, false, {{QStringLiteral("n"), FieldType::Integer, 0, false, {}}}}};
        store.nestedColumn = 1;
        store.lineFields = store.fields[1].fields;
        auto makeHeader = [&](const char *id, RecordStatus status) {
            auto r = std::make_unique<Record>();
            r->id = store.newId();
            r->lines = std::make_unique<RecordSet>();
            PackedRow row = PackedRow::fromValues(store.fields, {QString::fromLatin1(id), QVariant()});
            if (status == RecordStatus::Inserted)
                r->current = std::move(row);
            else
                r->original = std::move(row);
            r->status = status;
            store.rows.records.push_back(std::move(r));
            return store.rows.records.back().get();
        };
        Record *untouched = makeHeader("A", RecordStatus::Unchanged);
        Record *inserted = makeHeader("B", RecordStatus::Inserted);
        Record *deleted = makeHeader("C", RecordStatus::Deleted);
        // Changed second, logged first.
        deleted->logSeq = store.newSeq();
        inserted->logSeq = store.newSeq();
        auto line = std::make_unique<Record>();
        line->id = store.newId();
        line->current = PackedRow::fromValues(store.lineFields, {qint64(5)});
        line->status = RecordStatus::Inserted;
        line->logSeq = store.newSeq();
        const qint64 lineId = qint64(line->id);
        untouched->lines->records.push_back(std::move(line));
        RecordSet::refreshOwner(*untouched);
        untouched->logSeq = store.newSeq();
        // A deleted header's lines are not sent: the server removes them with it.
        auto orphan = std::make_unique<Record>();
        orphan->id = store.newId();
        orphan->original = PackedRow::fromValues(store.lineFields, {qint64(1)});
        orphan->status = RecordStatus::Deleted;
        deleted->lines->records.push_back(std::move(orphan));

        const Delta delta = changelog::build(store);
        QCOMPARE(delta.fields, QStringList{QStringLiteral("id")});
        QCOMPARE(delta.detailField, QStringLiteral("lines"));
        QCOMPARE(delta.changes.size(), 3);
        QCOMPARE(delta.changes[0].kind, DeltaChange::Kind::Delete);
        QVERIFY(delta.changes[0].details.isEmpty());
        QCOMPARE(delta.changes[1].kind, DeltaChange::Kind::Insert);
        QCOMPARE(delta.changes[1].newValues, QVariantList{QStringLiteral("B")});
        QCOMPARE(delta.changes[2].kind, DeltaChange::Kind::Unchanged);
        QCOMPARE(delta.changes[2].details.size(), 1);
        QCOMPARE(delta.changes[2].details[0].id, lineId);
        QCOMPARE(changelog::count(store.rows), 3);

        // The insert is refused; everything else is stored.
        changelog::acceptStored(store, {qint64(inserted->id)});
        QCOMPARE(store.rows.records.size(), std::size_t(2));
        QCOMPARE(inserted->status, RecordStatus::Inserted);
        QVERIFY(!untouched->hasPendingChange());
        QCOMPARE(untouched->lines->records[0]->original.value(0, FieldType::Integer).toLongLong(), 5);
        QCOMPARE(changelog::count(store.rows), 1);

        changelog::cancelAll(store.rows);
        QCOMPARE(store.rows.records.size(), std::size_t(1));
        QCOMPARE(changelog::count(store.rows), 0);
    }
};

QTEST_GUILESS_MAIN(TestPackedRow)
#include "tst_packedrow.moc"
