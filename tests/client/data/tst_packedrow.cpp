// The compact row store: every kind of cell survives encoding, decoding from the
// wire, typed reading and comparison; and the change log keeps its order.
#include "CborCursor.h"
#include "ChangeLog.h"
#include "Error.h"
#include "PackedRow.h"
#include "RecordStore.h"
#include "RowSlabs.h"

#include <QCborArray>
#include <QCborValue>
#include <QDateTime>
#include <QTest>
#include <cmath>
#include <cstring>
#include <limits>

// Builds packed rows both directly from values and cell by cell through a writer, then reads the
// cells back by position and type to compare them with what went in. Later tests put such rows
// into slabs, and into a record store whose statuses and sequence numbers are set by hand before
// the change log is built, accepted and cancelled. Test data comes in pairs: a function ending in
// _data fills a table, and its namesake runs once per table row. Declaring the field type as a
// metatype lets it travel in those tables.
Q_DECLARE_METATYPE(FieldType)

class TestPackedRow : public QObject {
    Q_OBJECT

private slots:
    // The type has a column of its own because a null value cannot tell which kind of field it
    // belongs to.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("null text") << FieldType::String << QVariant();
        QTest::newRow("chinese text") << FieldType::String << QVariant(QStringLiteral("华联超市（总店）"));
        // The length is given because a plain C string would end at the NUL. It counts bytes: one
        // each for a, NUL and b, and four for the emoji, which makes 7.
        QTest::newRow("text with NUL and emoji") << FieldType::String << QVariant(QString::fromUtf8("a\0b😀", 7));
        QTest::newRow("long text") << FieldType::String << QVariant(QString(300, u'字'));
        QTest::newRow("zero") << FieldType::Integer << QVariant(qint64(0));
        // Too large in magnitude for 32 bits, so a cell narrowed to int on the way would show
        // here.
        QTest::newRow("negative") << FieldType::Integer << QVariant(qint64(-1234567890123));
        QTest::newRow("int64 max") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("int64 min") << FieldType::Integer << QVariant(std::numeric_limits<qint64>::min());
        // The sum is not the same double as 0.3, so rounding to a few decimals would be noticed.
        QTest::newRow("cents") << FieldType::Float << QVariant(0.1 + 0.2);
        QTest::newRow("negative float") << FieldType::Float << QVariant(-3.25);
        QTest::newRow("true") << FieldType::Boolean << QVariant(true);
        QTest::newRow("false") << FieldType::Boolean << QVariant(false);
        // As with the text above, the length is explicit because the first byte is zero.
        QTest::newRow("bytes") << FieldType::Blob << QVariant(QByteArray("\x00\xff\x10", 3));
        QTest::newRow("date-time") << FieldType::DateTime
                                   << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC));
    }
    void valuesRoundTrip()
    {
        QFETCH(FieldType, type);
        QFETCH(QVariant, value);
        // The cell under test sits between two known ones. If its length were written or skipped
        // wrongly, the integer after it would be read from the wrong place.
        const QList<FieldDef> fields{{QStringLiteral("before"), FieldType::String, 0, false, {}},
                                     {QStringLiteral("x"), type, 0, false, {}},
                                     {QStringLiteral("after"), FieldType::Integer, 0, false, {}}};
        const QVariantList values{QStringLiteral("前"), value, qint64(7)};

        // Through values, and through the wire's CBOR.
        const PackedRow direct = PackedRow::fromValues(fields, values);
        QCborArray cbor;
        cbor.append(QStringLiteral("前"));
        // Dates are wrapped explicitly, which gives a tagged text in CBOR; the other types go
        // through the general conversion from QVariant.
        if (type == FieldType::DateTime)
            cbor.append(QCborValue(value.toDateTime()));
        else
            cbor.append(QCborValue::fromVariant(value));
        cbor.append(7);
        const QByteArray bytes = cbor.toCborValue().toCbor();
        CborCursor cursor(bytes);
        // The array is written with a known length, so the count is 3 and can drive the loop. Each
        // appendCbor must consume exactly one item, or the next call would start in the middle of
        // a cell.
        const qint64 count = cursor.enterContainer(CborCursor::Array);
        RowWriter writer;
        for (qint64 i = 0; i < count; ++i)
            writer.appendCbor(cursor);
        const PackedRow wire = writer.take();

        // Both rows must pass the same checks, whichever way they were built. The list holds
        // pointers so that the rows themselves are not copied.
        for (const PackedRow *row : {&direct, &wire}) {
            QCOMPARE(row->value(0, FieldType::String).toString(), QStringLiteral("前"));
            const QVariant got = row->value(1, type);
            // Validity is compared first, so a null that came back as an empty text fails here;
            // the comparison of contents then runs for non-null values only.
            QCOMPARE(got.isValid(), value.isValid());
            if (value.isValid())
                QCOMPARE(compareValues(got, value, type), 0);
            // Right only if the cell before it ended where it should.
            QCOMPARE(row->value(2, FieldType::Integer).toLongLong(), 7);
            QCOMPARE(row->values(fields).size(), 3);
        }
    }

    // Apart from the first row, which encodes a real array, the cells are raw CBOR in hex, since
    // an encoder would not produce them.
    void malformedCellsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("cell");
        QTest::newRow("array as a cell") << QCborValue(QCborArray{1}).toCbor();
        QTest::newRow("reserved head") << QByteArray::fromHex("1c");
        QTest::newRow("text not UTF-8") << QByteArray::fromHex("62fffe");
        // The text is opened with indefinite length, and the chunk inside it is a byte string;
        // chunks must be of the same kind as the whole.
        QTest::newRow("bytes chunk in a text") << QByteArray::fromHex("7f41aaff");
        // A break is meaningful only as the end of an indefinite-length item, and none is open
        // here.
        QTest::newRow("break in place of a cell") << QByteArray::fromHex("ff");
        // This is the unsigned value 2^64 - 1, valid CBOR but above the largest qint64, so it must
        // be refused and not wrapped to a negative number.
        QTest::newRow("integer beyond 64 signed bits") << QByteArray::fromHex("1bffffffffffffffff");
        // The head announces five bytes of text and only two follow.
        QTest::newRow("text cut short") << QByteArray::fromHex("656162");
        // The tag for a date-time text is followed by the integer 1.
        QTest::newRow("tag without text") << QByteArray::fromHex("c001");
    }

    void malformedCellsAreRefused()
    {
        QFETCH(QByteArray, cell);
        CborCursor cursor(cell);
        RowWriter writer;
        // The cursor stands on the cell itself, with no array around it. Another exception type,
        // or none, fails the test.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, writer.appendCbor(cursor));
    }

    void textInChunksReadsWhole()
    {
        // A text sent in two chunks (indefinite length) reads as one value.
        const QByteArray cell = QByteArray::fromHex("7f63e5898d6161ff");
        // The two chunks hold three bytes and one byte: 前 in UTF-8, then a. The final ff closes
        // the text.
        CborCursor cursor(cell);
        RowWriter writer;
        writer.appendCbor(cursor);
        // The closing break must be consumed as well, or the next cell of a row would begin with
        // it.
        QVERIFY(cursor.atEnd());
        QCOMPARE(writer.take().value(0, FieldType::String).toString(), QStringLiteral("前a"));
    }

    void integerCellsReadAsFloatsInFloatFields()
    {
        // SQLite keeps 10.0 in a REAL column as 10 on the wire at times.
        RowWriter writer;
        // The cell is stored as an integer; the type asked for when reading decides what comes
        // out, so callers of a float field need not handle two kinds of number.
        writer.appendInteger(10);
        QCOMPARE(writer.take().value(0, FieldType::Float).typeId(), QMetaType::Double);
    }

    void comparisonIsTyped_data()
    {
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<int>("expected");
        // As text, "10" would sort before "9" and the result would be 1.
        QTest::newRow("numbers not text") << FieldType::Float << QVariant(9.0) << QVariant(10.0) << -1;
        // Null and empty text are different values, and null sorts before the empty one.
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
        // Swapping the operands must flip the sign, so each row checks both directions; equal
        // values give 0 either way.
        QCOMPARE(compareValues(b, a, type), -expected);
    }

    void changeLogOrderAndAcceptance()
    {
        RecordStore store;
        store.fields = {{QStringLiteral("id"), FieldType::String, 0, false, {}},
                        {QStringLiteral("lines"), FieldType::Nested, 0, false, {{QStringLiteral("n"), FieldType::Integer, 0, false, {}}}}};
        // Must be the index of the nested field in the list above, where lines is the second
        // entry.
        store.nestedColumn = 1;
        store.lineFields = store.fields[1].fields;
        // Adds a header in the shape its status calls for: an inserted one has only current
        // values, the others only original ones. The returned pointer stays good while more
        // headers are added, because the set holds each record by unique_ptr.
        auto makeHeader = [&](const char *id, RecordStatus status) {
            auto r = std::make_unique<Record>();
            r->id = store.newId();
            r->lines = std::make_unique<RecordSet>();
            // The nested column is packed as null; the lines themselves live in the record's own
            // set.
            PackedRow row = PackedRow::fromValues(store.fields, {QString::fromLatin1(id), QVariant()});
            if (status == RecordStatus::Inserted)
                r->current = std::move(row);
            else
                r->original = std::move(row);
            r->status = status;
            store.rows.records.push_back(std::move(r));
            return store.rows.records.back().get();
        };
        // Stored in the order A, B, C, with D added later, so that storage order and log order
        // differ.
        Record *untouched = makeHeader("A", RecordStatus::Unchanged);
        Record *inserted = makeHeader("B", RecordStatus::Inserted);
        Record *deleted = makeHeader("C", RecordStatus::Deleted);
        // Changed second, logged first.
        deleted->logSeq = store.newSeq();
        // The log numbers are drawn in the order C, B, A's line, A, D.
        inserted->logSeq = store.newSeq();
        auto line = std::make_unique<Record>();
        line->id = store.newId();
        line->current = PackedRow::fromValues(store.lineFields, {qint64(5)});
        line->status = RecordStatus::Inserted;
        line->logSeq = store.newSeq();
        // Taken now, because the line is moved into the header's set next and the local pointer is
        // then empty.
        const qint64 lineId = qint64(line->id);
        untouched->lines->records.push_back(std::move(line));
        // Has to follow the adding of the line. A keeps the status Unchanged and is logged only
        // because of what lies under it.
        RecordSet::refreshOwner(*untouched);
        untouched->logSeq = store.newSeq();
        // A deleted header lists the lines it was fetched with, so that the server
        // deletes the invoice as it was shown or refuses it.
        auto orphan = std::make_unique<Record>();
        // This line gets no log number, yet it must appear among the details of the deleted
        // header.
        orphan->id = store.newId();
        orphan->original = PackedRow::fromValues(store.lineFields, {qint64(1)});
        orphan->status = RecordStatus::Deleted;
        deleted->lines->records.push_back(std::move(orphan));
        // One fetched with no lines lists none, which is not the same as no list.
        Record *deletedWithoutLines = makeHeader("D", RecordStatus::Deleted);
        deletedWithoutLines->logSeq = store.newSeq();

        // The changes come out by log number: C, B, A, D.
        const Delta delta = changelog::build(store);
        // The nested column is left out of the plain fields and named apart, which is why B below
        // carries one new value and not two.
        QCOMPARE(delta.fields, QStringList{QStringLiteral("id")});
        QCOMPARE(delta.detailField, QStringLiteral("lines"));
        QCOMPARE(delta.changes.size(), 4);
        QCOMPARE(delta.changes[0].kind, DeltaChange::Kind::Delete);
        QCOMPARE(delta.changes[0].details.size(), 1);
        QCOMPARE(delta.changes[1].kind, DeltaChange::Kind::Insert);
        QCOMPARE(delta.changes[1].newValues, QVariantList{QStringLiteral("B")});
        // B was given an empty set of lines as well, but an insert without lines has no list,
        // while the deleted D has an empty one.
        QVERIFY(!delta.changes[1].listsLines());
        QCOMPARE(delta.changes[2].kind, DeltaChange::Kind::Unchanged);
        QCOMPARE(delta.changes[2].details.size(), 1);
        QCOMPARE(delta.changes[2].details[0].id, lineId);
        QCOMPARE(delta.changes[3].kind, DeltaChange::Kind::Delete);
        QVERIFY(delta.changes[3].details.isEmpty());
        QVERIFY(delta.changes[3].listsLines());
        // Four headers, four changes: the lines under A and C do not add to the count.
        QCOMPARE(changelog::count(store.rows), 4);

        // The insert is refused; everything else is stored.
        changelog::acceptStored(store, {qint64(inserted->id)});
        QCOMPARE(store.rows.records.size(), std::size_t(2));
        QCOMPARE(inserted->status, RecordStatus::Inserted);
        QVERIFY(!untouched->hasPendingChange());
        // The stored line's current values have become its original ones.
        QCOMPARE(untouched->lines->records[0]->original.value(0, FieldType::Integer).toLongLong(), 5);
        QCOMPARE(changelog::count(store.rows), 1);

        // Only B is still pending. Cancelling an insert removes the record, so A alone remains.
        changelog::cancelAll(store.rows);
        QCOMPARE(store.rows.records.size(), std::size_t(1));
        QCOMPARE(changelog::count(store.rows), 0);
    }

    // Doubles that are whole hundredths take a short form; every double, short or
    // not, reads back bit for bit.
    void realsReadBackBitForBit_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("compact");
        QTest::newRow("price") << 320.74 << true;
        QTest::newRow("negative amount") << -4169.62 << true;
        QTest::newRow("whole quantity") << 13.0 << true;
        QTest::newRow("one cent") << 0.01 << true;
        // In hundredths this is a whole number of fourteen nines, which is below 2^53 and so exact
        // in a double.
        QTest::newRow("largest short") << 999999999999.99 << true;
        // Also a whole number of hundredths, but the range of the short form stops just below it.
        QTest::newRow("limit itself") << 1e12 << false;
        // Compares equal to 0.0, so a test by == alone would pick the short form and lose the
        // sign.
        QTest::newRow("negative zero") << -0.0 << false;
        QTest::newRow("not hundredths") << 0.1 + 0.2 << false;
        QTest::newRow("third") << 1.0 / 3.0 << false;
        QTest::newRow("thousandths") << 1.005 << false;
        QTest::newRow("tiny") << std::numeric_limits<double>::denorm_min() << false;
        QTest::newRow("huge") << 1e300 << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    void realsReadBackBitForBit()
    {
        QFETCH(double, value);
        QFETCH(bool, compact);
        RowWriter writer;
        writer.appendReal(value);
        // Nine bytes are a tag and a full double; anything less counts as short. The size is read
        // before take() hands the cells over.
        QCOMPARE(writer.cells().size() < qsizetype(1 + sizeof(double)), compact);
        const PackedRow row = writer.take();
        const double got = row.value(0, FieldType::Float).toDouble();
        // Bytes are compared because == would accept 0.0 for -0.0 and would reject a NaN that came
        // back intact. Seventeen digits are enough to tell two doubles apart in the message.
        QVERIFY2(std::memcmp(&got, &value, sizeof value) == 0, qPrintable(QString::number(got, 'g', 17)));
        const packed::CellView cell = row.cell(0);
        // The view gives the same tag for both forms, with the value already expanded, so readers
        // of cells need not know about the short one.
        QCOMPARE(cell.tag, packed::Real);
        QVERIFY(std::memcmp(&cell.real, &value, sizeof value) == 0);
    }

    // Rows of every size, one bigger than any block, each at its own bytes.
    void slabRowsKeepTheirBytes()
    {
        // Declared before the rows, hence destroyed after them: the rows borrow their bytes from
        // it.
        RowSlabs slabs;
        std::vector<PackedRow> rows;
        QStringList texts;
        quint64 cellBytes = 0;
        for (int i = 0; i < 3000; ++i) {
            // Lengths run from 0 to 36 characters and the character changes with i, so neighbours
            // differ. For i = 40 the text is three characters long, for i = 37 it is empty, and
            // row 1500 has 200000.
            const QString text = i == 1500 ? QString(200000, u'x') : QString(i % 37, QChar(u'甲' + i % 50));
            RowWriter writer;
            writer.appendText(text.toUtf8());
            writer.appendInteger(i);
            cellBytes += writer.cells().size();
            // The writer ends with each pass, so a row still pointing into its buffer would not
            // read back below.
            rows.push_back(slabs.add(writer.cells()));
            texts << text;
        }
        QVERIFY(slabs.allocatedBytes(16) >= cellBytes);
        // Checked only after the last row is added, so that later additions cannot have moved or
        // overwritten earlier bytes unnoticed.
        for (int i = 0; i < 3000; ++i) {
            QVERIFY(!rows[i].ownsBytes());
            // A borrowed row reports nothing of its own; its bytes are counted by the slabs, and
            // adding the two figures does not count them twice.
            QCOMPARE(rows[i].allocatedBytes(), quint32(0));
            QCOMPARE(rows[i].value(0, FieldType::String).toString(), texts[i]);
            QCOMPARE(rows[i].value(1, FieldType::Integer).toLongLong(), qint64(i));
        }
        // A copy owns its bytes; replacing a borrowed row frees nothing of the slabs.
        PackedRow copy = rows[7].clone();
        QVERIFY(copy.ownsBytes());
        // Row 8 now reads 7, the number of the row it was copied from, and row 9 must still read
        // its own.
        rows[8] = std::move(copy);
        QCOMPARE(rows[8].value(1, FieldType::Integer).toLongLong(), qint64(7));
        QCOMPARE(rows[9].value(1, FieldType::Integer).toLongLong(), qint64(9));
    }

    // When the log's sequence runs out, pending records keep their order, a new
    // header's lines included.
    void logSequenceRenumbersInOrder()
    {
        RecordStore store;
        // Appends an empty record and returns a pointer that the set continues to own.
        auto add = [](RecordSet &set) {
            set.records.push_back(std::make_unique<Record>());
            return set.records.back().get();
        };
        Record *a = add(store.rows);
        Record *untouched = add(store.rows);
        Record *b = add(store.rows);
        b->lines = std::make_unique<RecordSet>();
        Record *bLine = add(*b->lines);
        // A new header that is not in the store yet. It is passed to newSeq so that it and its
        // lines take part if the numbers are dealt out afresh.
        Record outside;
        outside.lines = std::make_unique<RecordSet>();
        Record *outsideLine = add(*outside.lines);
        // Five numbers are left, counting the maximum itself. The six calls below need one more,
        // so the renumbering has to happen among them.
        store.nextSeq = std::numeric_limits<quint32>::max() - 4;
        // The calls set the expected order: b, its line, then a, although a is stored first.
        b->logSeq = store.newSeq();
        bLine->logSeq = store.newSeq();
        a->logSeq = store.newSeq();
        outsideLine->logSeq = store.newSeq(&outside);
        outside.logSeq = store.newSeq(&outside);
        const quint32 next = store.newSeq(&outside);
        // Zero marks a record that is not in the log. Renumbering must leave it so and start the
        // pending ones at 1.
        QCOMPARE(untouched->logSeq, quint32(0));
        QCOMPARE(b->logSeq, quint32(1));
        QCOMPARE(bLine->logSeq, quint32(2));
        QCOMPARE(a->logSeq, quint32(3));
        QCOMPARE(outsideLine->logSeq, quint32(4));
        QCOMPARE(outside.logSeq, quint32(5));
        QCOMPARE(next, quint32(6));
    }
};

QTEST_GUILESS_MAIN(TestPackedRow)
#include "tst_packedrow.moc"
