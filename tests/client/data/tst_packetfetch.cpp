// A dataset fetched a packet at a time against a real server: whatever the moves,
// it shows exactly the records, in order, that a whole fetch in key order shows.
#include "ClientDataSet.h"
#include "Database.h"
#include "Error.h"
#include "Field.h"
#include "SalesSeed.h"
#include "ServerThread.h"
#include "SocketConnection.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Several tests name keys from this range, such as P01999 as the last one, so a change here has to
// be carried through to them. The number must also stay free of the factor 997.
constexpr int kInvoices = 2000;
constexpr int kStored = kInvoices + 2; // with the two of the small sales database, XS001 and XS002

// Invoice numbers stored out of key order, every seventh with two lines.
void manyInvoices(Database &db)
{
    // Comes first, since the statements prepared below need its tables.
    seed::salesData(db);
    // One transaction around all the inserts, so that SQLite does not commit each row by itself.
    db.begin();
    auto header = db.prepare(QStringLiteral(
        "insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) "
        "values (:id,'2024-02-01','K01','华联超市','Y01','王五','张三',0)"));
    auto line = db.prepare(QStringLiteral(
        "insert into xsdzb values (:id,:ch,'可乐','500ml','瓶',1,2,2)"));
    for (int i = 0; i < kInvoices; ++i) {
        // 0, 997, 1994, ... visits every number once (997 and 2000 share no factor).
        const QString id = QStringLiteral("P%1").arg((i * 997) % kInvoices, 5, 10, QLatin1Char('0'));
        // The statement is prepared once and bound again for each invoice; the call to next() is
        // what runs the insert.
        header->bind({{QStringLiteral("id"), id}});
        header->next();
        // It is the seventh by order of insertion, not by number, which scatters the invoices with
        // lines over the key range: i = 7 gives P00979.
        if (i % 7 == 0)
            for (const char *ch : {"C001", "C002"}) {
                line->bind({{QStringLiteral("id"), id}, {QStringLiteral("ch"), QString::fromLatin1(ch)}});
                line->next();
            }
    }
    db.commit();
}

// What a user would notice at one cursor position. The defaulted equality lets whole trails be
// compared as lists.
struct Seen {
    QString key;
    int lines = 0;
    bool bof = false;
    bool eof = false;
    bool operator==(const Seen &) const = default;
};

// Qt Test finds this by the argument's type, so it must stay in the same namespace as Seen. It
// prints the position that differs; the caller frees the returned buffer.
char *toString(const Seen &s)
{
    return QTest::toString(QStringLiteral("%1 (%2 lines)%3%4").arg(s.key).arg(s.lines)
                               .arg(s.bof ? QStringLiteral(" bof") : QString(), s.eof ? QStringLiteral(" eof") : QString()));
}

Seen seen(ClientDataSet &set, ClientDataSet &lines)
{
    // The line count belongs to the header under the cursor, so a nested set that did not follow a
    // move shows up as a difference.
    return {set.fieldByName(QStringLiteral("xsdid"))->asString(), lines.recordCount(), set.bof(), set.eof()};
}

// Steps like "n*5,p,L,F": next, prior, last, first, each repeated.
void run(ClientDataSet &set, const QString &steps, const std::function<void()> &after)
{
    for (const QString &step : steps.split(u',', Qt::SkipEmptyParts)) {
        // "n*5" splits into the letter and the count 5; a letter alone, such as "L", is done once.
        const QStringList parts = step.split(u'*');
        const int times = parts.size() > 1 ? parts[1].toInt() : 1;
        for (int i = 0; i < times; ++i) {
            switch (parts[0].at(0).toLatin1()) {
            case 'n': set.next(); break;
            case 'p': set.prior(); break;
            case 'L': set.last(); break;
            case 'F': set.first(); break;
            // QFAIL records the failure and returns from this helper only, not from the test that
            // called it.
            default: QFAIL("unknown step");
            }
            // Called after each single move and not once per group, so "n*5" reports five
            // positions.
            after();
        }
    }
}

} // namespace

// Each test opens header sets with nested lines in two ways, in packets or whole, makes the same
// moves on both and compares what is seen. The whole set is the yardstick: it holds all rows from
// the start and sorts them itself. Comparisons after a change open a new whole set, so that it
// reads the changed table.
class TestPacketFetch : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerThread> server;
    // Declared after the server, and so destroyed before it, as in cleanup().
    std::unique_ptr<SocketConnection> link;

    // The header set with its nested lines: in packets of `packet` rows keyed by
    // number, or (0) every row at once ordered by number.
    struct Invoices {
        // The lines refer to the headers by address, so the headers are declared first and outlive
        // them.
        ClientDataSet headers;
        ClientDataSet lines;
        Invoices(SocketConnection *connection, int packet)
        {
            headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
            headers.setRemoteServer(connection);
            // Packet size and key are set before open(), which already fetches the first packet.
            if (packet > 0) {
                headers.setPacketRecords(packet);
                headers.setPacketKey(QStringLiteral("xsdid"));
            } else {
                // The table is stored out of key order, so the whole set needs an index to be
                // comparable.
                headers.setIndexFieldNames(QStringLiteral("xsdid"));
            }
            // The link to the header's field is made before either set is opened, and the headers
            // open first because the lines come from them.
            lines.setDataSetField(&headers, QStringLiteral("ADOQueryxsdzb"));
            headers.open();
            lines.open();
        }
    };

    QList<Seen> walk(Invoices &set, const QString &steps)
    {
        // The starting position is recorded too, so the trail is one longer than the number of
        // moves.
        QList<Seen> trail{seen(set.headers, set.lines)};
        run(set.headers, steps, [&] { trail.append(seen(set.headers, set.lines)); });
        return trail;
    }

    // Every number from first to last by next(), and from last to first by prior().
    static QStringList forwards(ClientDataSet &set)
    {
        QStringList keys;
        // The cursor is left past the last record, so a caller that cares about its position has
        // to move it again.
        for (set.first(); !set.eof(); set.next())
            keys.append(set.fieldByName(QStringLiteral("xsdid"))->asString());
        return keys;
    }
    static QStringList backwards(ClientDataSet &set)
    {
        QStringList keys;
        for (set.last(); !set.bof(); set.prior())
            keys.prepend(set.fieldByName(QStringLiteral("xsdid"))->asString());
        return keys;
    }

    void otherClient(const QString &sql)
    {
        // A connection and login of its own, so the change does not pass through the set under
        // test. The connection is declared before the data set that uses it.
        SocketConnection other;
        server->connectAndLogin(other);
        ClientDataSet statement;
        statement.setProviderName(QStringLiteral("DataSetProviderhz"));
        statement.setRemoteServer(&other);
        statement.setCommandText(sql);
        statement.execute();
    }

private slots:
    // Qt Test calls this before each test function and each data row, so what one row inserts or
    // deletes is gone for the next.
    void init()
    {
        server = std::make_unique<ServerThread>(manyInvoices);
        link = std::make_unique<SocketConnection>();
        server->connectAndLogin(*link);
    }
    void cleanup()
    {
        // The client goes first, while there is still a server at the other end.
        link.reset();
        server.reset();
    }

    void navigationShowsWhatAWholeFetchShows_data()
    {
        QTest::addColumn<int>("packet");
        QTest::addColumn<QString>("steps");
        // Packets of three end at rows 3, 6 and 9. Ten moves forward reach row 11, four back
        // return to row 7, and seven more go on to row 14.
        QTest::newRow("across packet edges") << 3 << "n*10,p*4,n*7";
        // Twelve moves back from the end need rows before the four that last() brings.
        QTest::newRow("last then prior across the gap") << 4 << "n*2,L,p*12";
        QTest::newRow("last, first, last") << 5 << "L,F,n*6,L,p,n,n";
        QTest::newRow("prior at the start, next at the end") << 3 << "p,p,L,n,n,p";
        // From row 2002, 2000 moves back end at row 2, among the rows read at the start, so the
        // walk has to cross from the tail's rows into the head's without a repeat or a hole.
        QTest::newRow("gap closes from the tail side") << 3 << "n*2,L,p*" + QString::number(kInvoices);
        // The same from the other side: 2000 moves from the first row end at row 2001, among those
        // that last() fetched.
        QTest::newRow("gap closes from the head side") << 3 << "L,F,n*" + QString::number(kInvoices);
        QTest::newRow("packet of one") << 1 << "n*3,L,p*3,F,n";
        // One packet of 2050 holds the whole table, so no gap exists at any time.
        QTest::newRow("packet larger than the set") << kInvoices + 50 << "n*3,L,p*3,F";
    }
    void navigationShowsWhatAWholeFetchShows()
    {
        QFETCH(int, packet);
        QFETCH(QString, steps);
        Invoices whole(link.get(), 0);
        SocketConnection second;
        // The second link is declared before the set that uses it, so it is closed after that set
        // is destroyed.
        server->connectAndLogin(second);
        Invoices packets(&second, packet);
        QCOMPARE(walk(packets, steps), walk(whole, steps));
        // What was not fetched on the way is still on the server.
        QCOMPARE(forwards(packets.headers), forwards(whole.headers));
    }

    void openingFetchesOnePacket()
    {
        Invoices packets(link.get(), 25);
        QCOMPARE(packets.headers.recordCount(), 25);
        QVERIFY(!packets.headers.allFetched());
        packets.headers.last();
        // recordCount() counts the rows held so far: 25 from the start and 25 from the end, with
        // the gap between them not fetched.
        QCOMPARE(packets.headers.recordCount(), 50);
        // XS sorts after P, so the seeded invoices are the last two.
        QCOMPARE(packets.headers.fieldByName(QStringLiteral("xsdid"))->asString(), QStringLiteral("XS002"));
        QVERIFY(packets.headers.hasRowsBefore());
        QVERIFY(!packets.headers.hasRowsAfter());
    }

    void othersChangesAtTheEdgesShowAtRefresh_data()
    {
        QTest::addColumn<QString>("sql");
        // A0 sorts before the P numbers, and Z9 in the next row after XS002.
        QTest::newRow("insert before the first") << "insert into xsdtb (xsdid) values ('A0')";
        QTest::newRow("insert after the last") << "insert into xsdtb (xsdid) values ('Z9')";
        // Falls between P00002, the last of the first packet of three, and P00003, the first of
        // the second.
        QTest::newRow("insert at a packet edge") << "insert into xsdtb (xsdid) values ('P00002a')";
        QTest::newRow("delete a packet's last") << "delete from xsdtb where xsdid='P00002'";
        QTest::newRow("delete a packet's first") << "delete from xsdtb where xsdid='P00003'";
        // The highest of the generated numbers; only XS001 and XS002 follow, which makes it the
        // first of the last three rows.
        QTest::newRow("delete the last") << "delete from xsdtb where xsdid='P01999'";
    }
    void othersChangesAtTheEdgesShowAtRefresh()
    {
        QFETCH(QString, sql);
        Invoices packets(link.get(), 3);
        // Leaves two packets read from the start, the tail read from the end, and the cursor on
        // P01999, the very record that one of the rows deletes.
        run(packets.headers, QStringLiteral("n*4,L,p*2"), [] {});
        otherClient(sql);
        packets.headers.refresh();
        // Opened after the change, so it gives the order to be expected.
        Invoices whole(link.get(), 0);
        const QStringList expected = forwards(whole.headers);
        QCOMPARE(forwards(packets.headers), expected);
        // Refreshed again, so that the backward walk does not simply run over rows the forward
        // walk has just brought in.
        packets.headers.refresh();
        QCOMPARE(backwards(packets.headers), expected);
    }

    void ownInsertAndDeleteAtTheEdges()
    {
        Invoices packets(link.get(), 3);
        run(packets.headers, QStringLiteral("n*2"), [] {}); // the first packet's last
        // A new invoice whose number lies in the rows not yet fetched, and the
        // deletion of the first packet's last invoice, stored together.
        packets.headers.insert();
        packets.headers.fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("P00010a"));
        packets.headers.post();
        // The new record went in ahead of P00002 and is current after post(); one step forward
        // returns to P00002, which is then deleted.
        packets.headers.next();
        packets.headers.deleteRecord();
        QCOMPARE(packets.headers.applyUpdates(0), 0);
        QStringList shown = forwards(packets.headers);
        // The new invoice shows once, where it was entered, until the next refresh.
        QCOMPARE(shown.count(QStringLiteral("P00010a")), 1);
        QVERIFY(!shown.contains(QStringLiteral("P00002")));
        // One added and one removed leave the total as it was.
        QCOMPARE(shown.size(), kStored);
        // After the refresh the new invoice stands in its key order, between P00010 and P00011.
        packets.headers.refresh();
        Invoices whole(link.get(), 0);
        QCOMPARE(forwards(packets.headers), forwards(whole.headers));
    }

    void refreshAtStartsAtTheKey()
    {
        Invoices packets(link.get(), 4);
        // Goes to the key without the rows before it having been read; prior() then has to fetch
        // them from the server.
        packets.headers.refreshAt(QStringLiteral("P01000"));
        QCOMPARE(packets.headers.fieldByName(QStringLiteral("xsdid"))->asString(), QStringLiteral("P01000"));
        QVERIFY(packets.headers.hasRowsBefore());
        packets.headers.prior();
        QCOMPARE(packets.headers.fieldByName(QStringLiteral("xsdid"))->asString(), QStringLiteral("P00999"));
        Invoices whole(link.get(), 0);
        // Starts at the end and runs back through P01000 to the first row, so both sides of the
        // starting key are covered.
        QCOMPARE(backwards(packets.headers), forwards(whole.headers));
    }

    void keyValuesAndNamesAreNeverStatementText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bound");
        // The apostrophe sorts before the digit 0, so as a value this bound lies just before
        // P00000, and the percent sign in the next row does the same.
        QTest::newRow("quote in the bound") << "xsdid" << "P0' or 1=1 --";
        QTest::newRow("percent in the bound") << "xsdid" << "P%";
        // Only the key matters here; the test returns before the bound is used.
        QTest::newRow("quote in the key name") << "xsdid\" from xsdtb --" << "P0";
    }
    void keyValuesAndNamesAreNeverStatementText()
    {
        QFETCH(QString, key);
        QFETCH(QString, bound);
        ClientDataSet set;
        set.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
        set.setRemoteServer(link.get());
        set.setPacketRecords(5);
        set.setPacketKey(key);
        if (key != QStringLiteral("xsdid")) {
            // Taken as one (unknown) column name: refused, and the link goes on.
            bool refused = false;
            try {
                set.open();
            } catch (const AppError &) {
                refused = true;
            }
            QVERIFY(refused);
            // A failed open must leave the set closed, not half open.
            QVERIFY(!set.active());
            return;
        }
        set.open();
        set.refreshAt(bound);
        // The bound compares as a value: the rows are those whose number sorts at or after it.
        const QString first = set.fieldByName(QStringLiteral("xsdid"))->asString();
        QVERIFY2(first >= bound, qPrintable(first));
        // A full packet of five, as for an ordinary key.
        QCOMPARE(set.recordCount(), 5);
    }
};

QTEST_GUILESS_MAIN(TestPacketFetch)
#include "tst_packetfetch.moc"
