// Client datasets against a real server on 127.0.0.1 with a seeded SQLite file.
#include "ClientDataSet.h"
#include "Database.h"
#include "DataSource.h"
#include "Error.h"
#include "SalesSeed.h"
#include "ServerThread.h"
#include "SocketConnection.h"
#include "Tdm.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <functional>

using Action = std::function<void(Tdm &)>;
// Registers the std::function type with Qt's metatype system, because errorTexts_data stores such
// actions in a test table and QFETCH takes them out again by type.
Q_DECLARE_METATYPE(Action)

namespace {

// Turns a thrown AppError into text a test can compare. The marker "<no error>" lets a test demand
// success with an equality check or a refusal with an inequality check, without naming the
// wording. An exception of another type is not caught here and would escape the test.
QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Names go through fromLatin1, so this helper suits plain ASCII field names only.
FieldDef text50(const char *name)
{
    return FieldDef{QString::fromLatin1(name), FieldType::String, 50, false, {}};
}

// The order matters: persistentFieldsAreChecked swaps entries by position, with xsdid at 0, khname
// at 2, ischeck at 7 and rq at 9, and expects ten fields in total. Inserting or moving an entry
// means adjusting that table too.
QList<FieldDef> headerFieldsAsDeclared()
{
    return {text50("xsdid"), text50("khid"), text50("khname"), text50("ywyid"), text50("ywyname"),
            text50("username"), text50("shrname"), FieldDef{QStringLiteral("ischeck"), FieldType::Boolean, 0, false, {}},
            FieldDef{QStringLiteral("ADOQueryxsdzb"), FieldType::Nested, 0, false, {}}, text50("rq")};
}

} // namespace

// Runs the client datasets of a Tdm against a server started afresh for each test row. Tests
// change records through the datasets, send them with applyUpdates, and then check the outcome
// twice: in the dataset's own state and change count, and in the server's database through scalar,
// which bypasses the client. executeOnServerDatabase plays the part of another user who alters
// rows behind the client's back. Expected counts and values rest on the seeded data, so a change
// to the seed reaches many tests.
class TestClientDataSet : public QObject {
    Q_OBJECT

    std::unique_ptr<ServerThread> server;
    // Tdm is built on the raw pointer of this connection, so the connection has to outlive data.
    // The declaration order gives the same result on implicit destruction, since members are
    // destroyed in reverse.
    std::unique_ptr<SocketConnection> connection;
    std::unique_ptr<Tdm> data;

    // Reads the first column of the first row through a database handle of its own, so it sees
    // what the server stored and not what a dataset holds in memory. A query without rows gives
    // -1, which cannot be mistaken for a count. The result is an integer, so queries on amounts
    // with decimals scale them first.
    qint64 scalar(const QString &sql) const
    {
        auto db = server->openDatabase();
        auto statement = db->prepare(sql);
        return statement->next() ? statement->value(0).toLongLong() : -1;
    }
    // Bypasses connection and datasets, so the client learns of the change only by refreshing or
    // by having an update refused.
    void executeOnServerDatabase(const QString &sql) const { server->openDatabase()->execute(sql); }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so no
    // row sees changes made by another. The server must be running before the login, and the
    // connection logged in before Tdm receives it.
    void init()
    {
        server = std::make_unique<ServerThread>(seed::salesData);
        connection = std::make_unique<SocketConnection>();
        server->connectAndLogin(*connection);
        data = std::make_unique<Tdm>(connection.get());
    }

    void cleanup()
    {
        // Teardown reverses init: the datasets go before the connection they point to, and the
        // connection before the server it talks to.
        data.reset();
        connection.reset();
        server.reset();
    }

    // Each row spoils one thing and keeps the others right, so the expected text can only come
    // from that fault. The %1 stays open here because the port is known only once the test runs.
    void connectionFailuresNameTheAddress_data()
    {
        QTest::addColumn<QString>("serverName");
        QTest::addColumn<QString>("classId");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody listens") << "Brontide.test" << "{BAE26F42-98C5-11D7-9085-0050BAF496DF}" << true
                                        << "无法连接到服务器 127.0.0.1:%1：";
        QTest::newRow("wrong ProgID") << "Brontide.other" << "{BAE26F42-98C5-11D7-9085-0050BAF496DF}" << false
                                      << "服务器 127.0.0.1:%1 拒绝了连接：";
        QTest::newRow("wrong class id") << "Brontide.test" << "{00000000-0000-0000-0000-000000000000}" << false
                                        << "服务器 127.0.0.1:%1 拒绝了连接：";
    }
    void connectionFailuresNameTheAddress()
    {
        QFETCH(QString, serverName);
        QFETCH(QString, classId);
        QFETCH(bool, closedPort);
        QFETCH(QString, expected);
        quint16 port = server->port();
        if (closedPort) {
            // A port that was free a moment ago: nobody listens there now.
            QTcpServer probe;
            // Port 0 asks the system to pick a free port, which is read back and released, so the
            // test needs no fixed number that might be in use.
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
            probe.close();
        }
        // A separate link is used because the fixture's connection is already logged in and would
        // not go through the failing handshake.
        SocketConnection link;
        link.setAddress(QStringLiteral("127.0.0.1:%1").arg(port));
        link.setServerName(serverName);
        link.setServerGuid(classId);
        link.setTimeoutMs(5000);
        ClientDataSet customers;
        customers.setProviderName(QStringLiteral("DataSetProviderkh"));
        customers.setRemoteServer(&link);
        // A dataset that needs the server connects on demand and raises the link's error.
        const QString message = errorOf([&] { customers.open(); });
        // Only the beginning is compared: what follows the colon is the detailed reason, which may
        // differ between systems.
        QVERIFY2(message.startsWith(expected.arg(port)), qPrintable(message));
        // A failed attempt must leave nothing half open, neither the link nor the dataset that
        // asked for it.
        QVERIFY(!link.connected());
        QVERIFY(!customers.active());
    }

    // Losing the server must surface as an error at the next request and stay visible. The second
    // dataset was not opened before, yet it must report the same lost link. A silent attempt to
    // reconnect would instead yield the "无法连接到服务器" text checked in
    // connectionFailuresNameTheAddress.
    void droppedLinkIsReportedAndNotSilentlyReopened()
    {
        data->ClientDataSetkh->open();
        server->stop();
        // Closing first forces the reopen to fetch from the server; an already open dataset could
        // go on serving its records from memory.
        const QString first = errorOf([&] { data->ClientDataSetkh->close(); data->ClientDataSetkh->open(); });
        QVERIFY2(first.contains(QStringLiteral("连接已断开")), qPrintable(first));
        QVERIFY(!connection->connected());
        const QString second = errorOf([&] { data->ClientDataSetywy->open(); });
        QVERIFY2(second.contains(QStringLiteral("连接已断开")), qPrintable(second));
    }

    // The actions are only stored here and run later in errorTexts, each on the Tdm that init
    // built for its row, so a row must open the datasets it needs itself.
    void errorTexts_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unknown field") << Action([](Tdm &m) {
            m.ClientDataSetkh->open();
            m.ClientDataSetkh->fieldByName(QStringLiteral("nosuch"));
        }) << "Field 'nosuch' not found";
        // The closed-set rows rely on Tdm leaving ClientDataSetkh closed; opening it in init would
        // make all three fail.
        QTest::newRow("count on closed set") << Action([](Tdm &m) { m.ClientDataSetkh->recordCount(); })
                                             << "Cannot perform this operation on a closed dataset";
        QTest::newRow("next on closed set") << Action([](Tdm &m) { m.ClientDataSetkh->next(); })
                                            << "Cannot perform this operation on a closed dataset";
        QTest::newRow("insert on closed set") << Action([](Tdm &m) { m.ClientDataSetkh->insert(); })
                                              << "Cannot perform this operation on a closed dataset";
        // khid is left empty while khname is filled, so post must refuse the record. The message
        // speaks of the field by its Chinese label and not by the name khid.
        QTest::newRow("required field empty") << Action([](Tdm &m) {
            m.ClientDataSetkh->open();
            m.ClientDataSetkh->append();
            m.ClientDataSetkh->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("新客户"));
            m.ClientDataSetkh->post();
        }) << "客户编号不能为空";
        // The change is posted but not applied, so it exists only in the client's change log.
        // Refreshing would replace the records underneath it, hence the refusal.
        QTest::newRow("refresh with pending change") << Action([](Tdm &m) {
            m.ClientDataSetkh->open();
            m.ClientDataSetkh->edit();
            m.ClientDataSetkh->fieldByName(QStringLiteral("tel"))->setAsString(QStringLiteral("999"));
            m.ClientDataSetkh->post();
            m.ClientDataSetkh->refresh();
        }) << "Must apply updates before refreshing data";
        // Assigning a field does not start editing by itself; the caller has to call edit, insert
        // or append first.
        QTest::newRow("value set in browse state") << Action([](Tdm &m) {
            m.ClientDataSetkh->open();
            m.ClientDataSetkh->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("x"));
        }) << "Dataset not in edit or insert mode";
        // The table name is wrong only from the database's point of view, so this row shows that
        // an error raised on the server reaches the client as an AppError with its text intact.
        QTest::newRow("statement the server refuses") << Action([](Tdm &m) {
            m.ClientDataSethz->setCommandText(QStringLiteral("select * from nosuchtable"));
            m.ClientDataSethz->open();
        }) << "no such table: nosuchtable";
    }
    void errorTexts()
    {
        QFETCH(Action, action);
        QFETCH(QString, expected);
        const QString message = errorOf([&] { action(*data); });
        // The server's own text may carry context around the database's message.
        if (QByteArray(QTest::currentDataTag()) == "statement the server refuses")
            QVERIFY2(message.contains(expected), qPrintable(message));
        else
            QCOMPARE(message, expected);
    }

    // Follows one dataset through three openings: the provider's own statement gives 3 customers,
    // an explicit text gives 2 rows of ywy, and an empty text afterwards still gives those 2 rows.
    // Empty therefore means "send no text" and not "go back to the first statement".
    void emptyCommandTextRunsWhatTheProviderHolds()
    {
        ClientDataSet *kh = data->ClientDataSetkh;
        kh->open();
        QCOMPARE(kh->recordCount(), 3);
        QVERIFY(kh->findField(QStringLiteral("khid")));

        kh->close();
        kh->setCommandText(QString());
        kh->setCommandText(QStringLiteral("select * from ywy"));
        kh->open();
        QCOMPARE(kh->recordCount(), 2);
        QVERIFY(kh->findField(QStringLiteral("ywyid")));

        // The provider keeps the last command text it received from this client.
        kh->close();
        kh->setCommandText(QString());
        kh->open();
        QCOMPARE(kh->recordCount(), 2);
        QVERIFY(kh->findField(QStringLiteral("ywyname")));
        // A missing khid proves the third opening did not fall back to the customers table, which
        // the row count alone would show less plainly.
        QVERIFY(!kh->findField(QStringLiteral("khid")));
    }

    // Setting a command text rebuilds the parameter list from its :name markers and carries over
    // the values of names that are still present.
    void markersRebuildParamsKeepingValues()
    {
        ClientDataSet *kh = data->ClientDataSetkh;
        // Two parameters are expected, not three: ':notme' stands inside quotes and is a piece of
        // text, not a marker.
        kh->setCommandText(QStringLiteral("select * from kh where khid=:khid and khname<>':notme' and tel=:tel"));
        QCOMPARE(kh->params().size(), 2);
        kh->paramByName(QStringLiteral("khid")).value = QStringLiteral("K02");
        kh->setParam(QStringLiteral("tel"), QStringLiteral("010-2"));

        // The upper-case marker still matches the earlier khid, so the value K02 survives, while
        // tel is gone because the new text no longer mentions it.
        kh->setCommandText(QStringLiteral("select * from kh where khid=:KHID"));
        QCOMPARE(kh->params().size(), 1);
        QCOMPARE(kh->paramByName(QStringLiteral("khid")).value.toString(), QStringLiteral("K02"));
        QCOMPARE(errorOf([&] { kh->paramByName(QStringLiteral("tel")); }), QStringLiteral("Parameter 'tel' not found"));

        kh->open();
        QCOMPARE(kh->recordCount(), 1);
        QCOMPARE(kh->fieldByName(QStringLiteral("khname"))->asString(), QStringLiteral("物美"));

        kh->close();
        // A name that was not there before starts with an invalid value; it must not inherit the
        // value of the parameter it replaces.
        kh->setCommandText(QStringLiteral("select * from kh where khid=:other"));
        QVERIFY(!kh->paramByName(QStringLiteral("other")).value.isValid());
    }

    // Walks the filter of the goods through its states: preset by Tdm, changed while open,
    // emptied, refused and switched off. Each step changes only which fetched records are visible.
    void catalogueFilterOfGoods()
    {
        ClientDataSet *ch = data->ClientDataSetch;
        ch->open();
        // The initial filter asks for the top-level code '53', under which no goods
        // can be filed.
        QCOMPARE(ch->recordCount(), 0);
        ch->setFilter(QStringLiteral("chflid='53-001'"));
        QCOMPARE(ch->recordCount(), seed::kGoodsIn53001);
        for (ch->first(); !ch->eof(); ch->next())
            QCOMPARE(ch->fieldByName(QStringLiteral("chflid"))->asString(), QStringLiteral("53-001"));

        // An empty expression lets all records through although filtering stays switched on, so
        // callers need not call setFiltered to see everything.
        ch->setFilter(QString());
        QVERIFY(ch->filtered());
        QCOMPARE(ch->recordCount(), seed::kGoods);

        ch->setFilter(QStringLiteral("chflid='01-001'"));
        QCOMPARE(ch->recordCount(), 2);

        // An expression outside the one supported form changes nothing.
        QCOMPARE(errorOf([&] { ch->setFilter(QStringLiteral("chflid like '0%'")); }),
                 QStringLiteral("Unsupported filter expression: chflid like '0%'"));
        // The refused expression must not half apply: both the text and the visible records are
        // still those of '01-001'.
        QCOMPARE(ch->filter(), QStringLiteral("chflid='01-001'"));
        QCOMPARE(ch->recordCount(), 2);

        // Refreshing keeps the field objects controls hold.
        Field *chname = ch->fieldByName(QStringLiteral("chname"));
        executeOnServerDatabase(QStringLiteral("update ch set chname='纯净水' where chid='C003'"));
        ch->refresh();
        // This compares pointers, not contents. Controls keep the Field object, so a refresh that
        // recreated it would leave them with a dangling pointer.
        QCOMPARE(ch->fieldByName(QStringLiteral("chname")), chname);
        QVERIFY(ch->locate(QStringLiteral("chid"), QStringLiteral("C003")));
        QCOMPARE(chname->asString(), QStringLiteral("纯净水"));

        // The filter text '01-001' is still set, but switched off it hides nothing, so the full
        // count returns.
        ch->setFiltered(false);
        QCOMPARE(ch->recordCount(), seed::kGoods);
    }

    // Counts, record numbers and the cursor after a deletion all refer to the filtered view.
    // Deleting the last visible record must not put the cursor on goods of another catalogue.
    void filteredCountAndDeleteSeeOnlyVisibleRecords()
    {
        ClientDataSet *ch = data->ClientDataSetch;
        ch->setFilter(QStringLiteral("chflid='53-001'"));
        ch->open();
        ch->last();
        // The key is read before the deletion, since afterwards the same field shows the record
        // that took the cursor.
        const QString removed = ch->fieldByName(QStringLiteral("chid"))->asString();
        ch->deleteRecord();
        QCOMPARE(ch->recordCount(), seed::kGoodsIn53001 - 1);
        // The new last visible record takes the cursor.
        QCOMPARE(ch->recNo(), seed::kGoodsIn53001 - 1);
        QCOMPARE(ch->fieldByName(QStringLiteral("chflid"))->asString(), QStringLiteral("53-001"));
        ch->setFilter(QString());
        QCOMPARE(ch->recordCount(), seed::kGoods - 1);

        QCOMPARE(ch->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ch")), qint64(seed::kGoods - 1));
        QCOMPARE(scalar(QStringLiteral("select count(*) from ch where chid='%1'").arg(removed)), qint64(0));
    }

    // The lines dataset depends on the headers: opening it opens the headers, moving in the
    // headers changes which lines it shows, and closing the headers closes it. XS001 has two lines
    // and XS002 has none.
    void detailOpensMasterAndFollowsIt()
    {
        ClientDataSet *headers = data->ClientDataSetxsdtb;
        ClientDataSet *lines = data->ClientDataSetxsdzb;
        QVERIFY(!headers->active());
        lines->open();
        QVERIFY(headers->active());
        QCOMPARE(headers->fieldByName(QStringLiteral("xsdid"))->asString(), QStringLiteral("XS001"));
        QCOMPARE(lines->recordCount(), 2);
        // Read as a number, the nested field of the header gives its line count, the same 2 that
        // the lines dataset reports.
        QCOMPARE(headers->fieldByName(QStringLiteral("ADOQueryxsdzb"))->value().toInt(), 2);

        headers->next();
        QCOMPARE(lines->recordCount(), 0);
        headers->prior();
        QCOMPARE(lines->recordCount(), 2);
        QCOMPARE(lines->fieldByName(QStringLiteral("chid"))->asString(), QStringLiteral("C001"));

        // The spy is attached before the headers close, to prove that the lines report their
        // closing exactly once and not again from a second path.
        QSignalSpy closedLines(lines, &ClientDataSet::afterClose);
        headers->close();
        QVERIFY(!lines->active());
        QCOMPARE(closedLines.size(), 1);
        QCOMPARE(data->DataSourcexsdzb->state(), DataSetState::Inactive);
    }

    void emptyLogSendsNothing()
    {
        data->ClientDataSetxsdtb->open();
        data->ClientDataSetxsdzb->open();
        connection->close();
        // Any request would connect again on demand; none may be made.
        QCOMPARE(data->ClientDataSetxsdtb->applyUpdates(0), 0);
        QCOMPARE(data->ClientDataSetxsdzb->applyUpdates(-1), 0);
        // ClientDataSetkh was not opened at all, so applying on a closed dataset with nothing
        // logged is also a quiet 0 and not an error.
        QCOMPARE(data->ClientDataSetkh->applyUpdates(0), 0);
        QVERIFY(!connection->connected());
    }

    // A header and its lines are entered together and sent by one applyUpdates on the headers. The
    // lines can be posted while the header is still in insert state, and they enter the change log
    // with it.
    void newHeaderWithLinesIsStoredInOneApply()
    {
        ClientDataSet *headers = data->ClientDataSetxsdtb;
        ClientDataSet *lines = data->ClientDataSetxsdzb;
        lines->open();
        headers->insert();
        headers->fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("XS100"));
        headers->fieldByName(QStringLiteral("rq"))->setAsString(QStringLiteral("2024-02-01"));
        headers->fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K03"));
        headers->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("家乐福"));
        headers->fieldByName(QStringLiteral("username"))->setAsString(QStringLiteral("张三"));
        // Lines are added while the header is still being entered.
        const QList<std::tuple<QString, double, double>> goods{{"C002", 2, 4.5}, {"C004", 3, 6.25}, {"C002", 1, 4.5}};
        for (const auto &[chid, quantity, price] : goods) {
            lines->append();
            // The line takes its xsdid from the header still being entered, so the number has to
            // be set on the header before the first line is added.
            lines->fieldByName(QStringLiteral("xsdid"))->setAsString(headers->fieldByName(QStringLiteral("xsdid"))->asString());
            lines->fieldByName(QStringLiteral("chid"))->setAsString(chid);
            lines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(quantity);
            lines->fieldByName(QStringLiteral("price1"))->setAsFloat(price);
            lines->fieldByName(QStringLiteral("money1"))->setAsFloat(quantity * price);
            lines->post();
        }
        QCOMPARE(lines->recordCount(), 3);
        lines->first();
        headers->post();
        // One new header plus three new lines make four changes, all counted by the headers
        // dataset.
        QCOMPARE(headers->changeCount(), 4);

        QCOMPARE(headers->applyUpdates(-1), 0);
        QCOMPARE(headers->changeCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdtb where xsdid='XS100' and khid='K03'")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS100'")), qint64(3));
        // The amounts are 2 × 4.5 + 3 × 6.25 + 1 × 4.5 = 32.25. Multiplying by 100 in the query
        // keeps the cents, as scalar returns whole numbers.
        QCOMPARE(scalar(QStringLiteral("select sum(money1)*100 from xsdzb where xsdid='XS100'")), qint64(3225));

        // Read back through a fresh fetch: the header carries its three lines.
        headers->close();
        // Opening the lines also reopens the headers, as in detailOpensMasterAndFollowsIt, so the
        // next line can search them at once.
        lines->open();
        QVERIFY(headers->locate(QStringLiteral("xsdid"), QStringLiteral("XS100")));
        QCOMPARE(lines->recordCount(), 3);
    }

    // XS001 starts with lines C001 and C003. C003 gets quantity 12, C001 is deleted and the header
    // is renamed, and all three changes leave through the headers dataset. One line must remain.
    void lineChangesOfAStoredHeaderTravelUnderIt()
    {
        ClientDataSet *headers = data->ClientDataSetxsdtb;
        ClientDataSet *lines = data->ClientDataSetxsdzb;
        lines->open();
        QVERIFY(lines->locate(QStringLiteral("chid"), QStringLiteral("C003")));
        lines->edit();
        lines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(12);
        lines->post();
        lines->first();
        lines->deleteRecord();
        // The header edit is not posted here on purpose: applyUpdates has to post it first, or the
        // new name would not reach the database.
        headers->edit();
        headers->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("华联超市总店"));
        QCOMPARE(headers->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS001'")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("select quantity1 from xsdzb where chid='C003'")), qint64(12));
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdtb where khname='华联超市总店'")), qint64(1));
        // The stored values are now the originals: a further change locates the row.
        lines->edit();
        lines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(13);
        QCOMPARE(headers->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select quantity1 from xsdzb where chid='C003'")), qint64(13));
    }

    // Cancelling on the headers must undo everything beneath them at once: the posted line edit,
    // the header still in insert state and the line added under it.
    void cancelUpdatesDropsHeadersAndLinesAlike()
    {
        ClientDataSet *headers = data->ClientDataSetxsdtb;
        ClientDataSet *lines = data->ClientDataSetxsdzb;
        lines->open();
        lines->edit();
        lines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(99);
        lines->post();
        headers->insert();
        headers->fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("XS200"));
        lines->append();
        lines->fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("C005"));
        lines->post();
        // The edited line; the new header and its line join the log when the header is posted.
        QCOMPARE(headers->changeCount(), 1);

        headers->cancelUpdates();
        QCOMPARE(headers->state(), DataSetState::Browse);
        QCOMPARE(headers->changeCount(), 0);
        // Only the two seeded headers are left; XS200 vanished although it had not been posted.
        QCOMPARE(headers->recordCount(), 2);
        QVERIFY(headers->locate(QStringLiteral("xsdid"), QStringLiteral("XS001")));
        QCOMPARE(lines->recordCount(), 2);
        // The quantity is back at the fetched 10 and not at the edited 99.
        QCOMPARE(lines->fieldByName(QStringLiteral("quantity1"))->asFloat(), 10.0);
        // After the cancel there is nothing left to send, and the database still holds its two
        // headers.
        QCOMPARE(headers->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdtb")), qint64(2));
    }

    // One change the server must refuse (its row changed meanwhile) next to one it stores.
    void prepareRefusedAndGoodChange()
    {
        // Being a private slot without arguments, this function is also run by Qt Test as a test
        // of its own, so it has to work straight after init.
        ClientDataSet *allLines = data->ClientDataSetxsdzb2;
        allLines->open();
        QVERIFY(allLines->locate(QStringLiteral("chid"), QStringLiteral("C001")));
        allLines->edit();
        allLines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(11);
        allLines->post();
        // The client changed quantity1 but this touches price1. The update must still be refused,
        // because the server looks for the row with the values the client fetched, 3.5 for the
        // price, and no longer finds it.
        executeOnServerDatabase(QStringLiteral("update xsdzb set price1=3.6 where chid='C001'"));
        allLines->append();
        allLines->fieldByName(QStringLiteral("xsdid"))->setAsString(QStringLiteral("XS002"));
        allLines->fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("C004"));
        allLines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(1);
        allLines->post();
        QCOMPARE(allLines->changeCount(), 2);
    }

    // With -1 as the limit, errors do not stop the apply: the insert is stored, and the return
    // value 1 counts the refused change, which remains in the log.
    void refusedChangeStaysAndIsResentAlone()
    {
        prepareRefusedAndGoodChange();
        ClientDataSet *allLines = data->ClientDataSetxsdzb2;
        QCOMPARE(allLines->applyUpdates(-1), 1);
        QCOMPARE(allLines->changeCount(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS002'")), qint64(1));
        // The second apply sends only the refused change: the stored insert is not repeated.
        QCOMPARE(allLines->applyUpdates(-1), 1);
        QCOMPARE(allLines->changeCount(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS002'")), qint64(1));
        // The refused update left the row alone, so the quantity is still the seeded 10 and not
        // 11.
        QCOMPARE(scalar(QStringLiteral("select quantity1 from xsdzb where chid='C001'")), qint64(10));
    }

    // With a limit of 0 a single refusal undoes the whole apply. The good insert is not in the
    // database either, so both changes must stay in the log, or the insert would be lost.
    void uncommittedApplyKeepsEveryChange()
    {
        prepareRefusedAndGoodChange();
        ClientDataSet *allLines = data->ClientDataSetxsdzb2;
        QCOMPARE(allLines->applyUpdates(0), 1);
        QCOMPARE(allLines->changeCount(), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS002'")), qint64(0));
        // Once the row is back as fetched, both kept changes go through.
        executeOnServerDatabase(QStringLiteral("update xsdzb set price1=3.5 where chid='C001'"));
        QCOMPARE(allLines->applyUpdates(0), 0);
        QCOMPARE(allLines->changeCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xsdzb where xsdid='XS002'")), qint64(1));
        QCOMPARE(scalar(QStringLiteral("select quantity1 from xsdzb where chid='C001'")), qint64(11));
    }

    // execute runs the command text as a statement and returns the number of rows it changed. It
    // neither opens a closed dataset nor disturbs an open one.
    void executeLeavesTheDataSetAlone()
    {
        ClientDataSet *hz = data->ClientDataSethz;
        hz->close();
        hz->setCommandText(QString());
        // The parameters come from the markers in this text, so it must be set before setParam.
        hz->setCommandText(QStringLiteral("update ch set chname=:chname where chid=:chid"));
        hz->setParam(QStringLiteral("chname"), QStringLiteral("可口可乐"));
        hz->setParam(QStringLiteral("chid"), QStringLiteral("C001"));
        QCOMPARE(hz->execute(), qint64(1));
        QVERIFY(!hz->active());
        QCOMPARE(data->DataSourcehz->state(), DataSetState::Inactive);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ch where chname='可口可乐'")), qint64(1));

        ClientDataSet *kh = data->ClientDataSetkh;
        kh->open();
        kh->next();
        kh->setCommandText(QStringLiteral("update kh set tel='1' where khid='K03'"));
        QCOMPARE(kh->execute(), qint64(1));
        QVERIFY(kh->active());
        QCOMPARE(kh->recordCount(), 3);
        // The cursor still stands where next left it, on the second of three records, although the
        // statement changed the same table.
        QCOMPARE(kh->recNo(), 2);
    }

    // The column replaced gives the position in headerFieldsAsDeclared to overwrite, and -1 leaves
    // the list as it is. In the expected texts, "expecting" is what the client declared and
    // "actual" is what the server delivers.
    void persistentFieldsAreChecked_data()
    {
        QTest::addColumn<int>("replaced");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("boolean");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as declared") << -1 << QString() << false << 0 << QString();
        QTest::newRow("missing") << 0 << "invoiceno" << false << 50 << "Field 'invoiceno' not found";
        QTest::newRow("other size") << 2 << "khname" << false << 40
                                    << "Size mismatch for field 'khname', expecting: 40 actual: 50";
        QTest::newRow("other type") << 7 << "ischeck" << false << 50
                                    << "Type mismatch for field 'ischeck', expecting: String actual: Boolean";
        QTest::newRow("text as boolean") << 9 << "rq" << true << 0
                                         << "Type mismatch for field 'rq', expecting: Boolean actual: String";
    }
    // Uses a dataset of its own, since fields have to be added before opening and need to differ
    // from row to row.
    void persistentFieldsAreChecked()
    {
        QFETCH(int, replaced);
        QFETCH(QString, name);
        QFETCH(bool, boolean);
        QFETCH(int, size);
        QFETCH(QString, expected);
        ClientDataSet headers;
        headers.setProviderName(QStringLiteral("DataSetProviderxsdtb"));
        headers.setRemoteServer(connection.get());
        QList<FieldDef> fields = headerFieldsAsDeclared();
        // The replacement keeps the position, so the list still has ten entries and only the one
        // field disagrees with the server.
        if (replaced >= 0)
            fields[replaced] = FieldDef{name, boolean ? FieldType::Boolean : FieldType::String, size, false, {}};
        for (const FieldDef &f : fields)
            headers.addPersistentField(f, QStringLiteral("headers") + f.name);
        const QString message = errorOf([&] { headers.open(); });
        if (expected.isEmpty()) {
            QCOMPARE(message, QStringLiteral("<no error>"));
            QCOMPARE(headers.fieldCount(), 10);
            QCOMPARE(headers.field(9)->fieldName(), QStringLiteral("rq"));
            QCOMPARE(headers.field(9)->asString(), QStringLiteral("2024-01-05"));
            QVERIFY(headers.field(0)->required());
        } else {
            QCOMPARE(message, expected);
            // A mismatch has to stop the opening altogether; a dataset with fields that do not fit
            // must not become active.
            QVERIFY(!headers.active());
        }
    }

    // One long scenario on three customers, where the expected order after each step depends on
    // the steps before it. Inserting or reordering steps therefore changes the later expectations
    // as well.
    void cursorInsertDeleteAndBookmarks()
    {
        ClientDataSet *kh = data->ClientDataSetkh;
        Field *khid = nullptr;
        kh->open();
        // The Field object is fetched once and follows the cursor, so khid->asString() below
        // always tells which record is current.
        khid = kh->fieldByName(QStringLiteral("khid"));
        // Lists the khid of the visible rows in order. A new record not yet filled in shows as an
        // empty entry, as in "K01,,K02,K03".
        auto order = [&] {
            QStringList ids;
            for (int row = 0; row < kh->visibleRowCount(); ++row)
                ids << kh->valueAt(row, khid->index()).toString();
            return ids.join(u',');
        };
        // Moving past the last record sets eof but keeps the cursor on it, so the record number
        // stays 3.
        kh->last();
        kh->next();
        QVERIFY(kh->eof());
        QCOMPARE(kh->recNo(), 3);

        kh->setRecNo(2);
        // insert puts the new record before the current one. Record numbers count from 1 and rows
        // from 0, so at record 2 the new record is row 1 and K02 moves down.
        kh->insert();
        QCOMPARE(kh->currentRow(), 1);
        QCOMPARE(order(), QStringLiteral("K01,,K02,K03"));
        khid->setAsString(QStringLiteral("K10"));
        kh->post();
        kh->append();
        khid->setAsString(QStringLiteral("K11"));
        kh->post();
        QCOMPARE(order(), QStringLiteral("K01,K10,K02,K03,K11"));

        // Cancelling an insert removes the new record and returns the cursor to K11, where it
        // stood before.
        kh->insert();
        kh->cancel();
        QCOMPARE(order(), QStringLiteral("K01,K10,K02,K03,K11"));
        QCOMPARE(khid->asString(), QStringLiteral("K11"));

        // Moving away from a new record nobody filled in drops it.
        kh->insert();
        kh->first();
        QCOMPARE(kh->recordCount(), 5);

        // Deleting the last record moves the cursor back to K03; deleting in the middle, as with
        // K10 below, moves it on to the following record.
        kh->last();
        kh->deleteRecord();
        QCOMPARE(khid->asString(), QStringLiteral("K03"));
        kh->setRecNo(2);
        const ClientDataSet::Bookmark k10 = kh->bookmark();
        kh->setRecNo(3);
        const ClientDataSet::Bookmark k02 = kh->bookmark();
        kh->setRecNo(2);
        kh->deleteRecord();
        QCOMPARE(khid->asString(), QStringLiteral("K02"));
        QVERIFY(!kh->bookmarkValid(k10));
        kh->first();
        // K02 was the third record when marked and is now the second, so a bookmark follows the
        // record and not its position.
        kh->gotoBookmark(k02);
        QCOMPARE(khid->asString(), QStringLiteral("K02"));

        // findKey searches the fields named by the index, so the index on khname has to be set
        // first.
        kh->setIndexFieldNames(QStringLiteral("khname"));
        QVERIFY(kh->findKey({QStringLiteral("物美")}));
        QCOMPARE(khid->asString(), QStringLiteral("K02"));
        QVERIFY(!kh->findKey({QStringLiteral("无此客户")}));

        // K10 and K11 were both inserted and deleted without being applied, so cancelling leaves
        // nothing of them, and clearing the index brings back the fetched order.
        kh->cancelUpdates();
        kh->setIndexFieldNames(QString());
        QCOMPARE(order(), QStringLiteral("K01,K02,K03"));
        QCOMPARE(kh->changeCount(), 0);
    }

    // Fetched rows keep sharing their store's memory until they change: a change, its
    // cancellation and a second change each show their own values while neighbours keep
    // theirs, and a stored deletion leaves the other records and their bookmarks whole.
    void fetchedRecordsChangedCancelledAndRemoved()
    {
        ClientDataSet *kh = data->ClientDataSetkh;
        kh->open();
        Field *khname = kh->fieldByName(QStringLiteral("khname"));
        kh->setRecNo(3);
        // Taken before any change, to show later that this bookmark survives edits, an apply and
        // the deletion of another record.
        const ClientDataSet::Bookmark k03 = kh->bookmark();
        kh->setRecNo(2);
        kh->edit();
        khname->setAsString(QStringLiteral("物美大卖场"));
        kh->post();
        kh->cancelUpdates();
        QCOMPARE(khname->asString(), QStringLiteral("物美"));
        kh->edit();
        khname->setAsString(QStringLiteral("物美超市"));
        kh->post();
        // The first row must be unaffected by the edits made to the second.
        QCOMPARE(kh->valueAt(0, khname->index()).toString(), QStringLiteral("华联超市"));
        QCOMPARE(kh->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from kh where khname='物美超市'")), qint64(1));
        kh->edit();
        khname->setAsString(QStringLiteral("物美"));
        // After the apply, the value to fall back on is the stored "物美超市" and not the "物美" that
        // was first fetched.
        kh->cancel();
        QCOMPARE(khname->asString(), QStringLiteral("物美超市"));

        kh->first();
        kh->deleteRecord();
        QCOMPARE(kh->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from kh")), qint64(2));
        // K01 is gone, so K03 has moved from third to second place, and the bookmark still finds
        // it.
        kh->gotoBookmark(k03);
        QCOMPARE(khname->asString(), QStringLiteral("家乐福"));
        kh->prior();
        QCOMPARE(khname->asString(), QStringLiteral("物美超市"));

        kh->refresh();
        QCOMPARE(kh->recordCount(), 2);
        // K03 still exists, but a refresh replaces the records, so bookmarks taken earlier no
        // longer hold and the record has to be located again.
        QVERIFY(!kh->bookmarkValid(k03));
        QVERIFY(kh->locate(QStringLiteral("khid"), QStringLiteral("K02")));
        QCOMPARE(khname->asString(), QStringLiteral("物美超市"));
    }

    // Quantities must be compared as numbers: as text, "100" and "10" would come before "9". Here
    // Z2 with 9 precedes C001 with 10. Z1 and Z3 share the quantity 100 and must keep the order in
    // which they were added.
    void indexOrdersByTypedValueAndStably()
    {
        ClientDataSet *allLines = data->ClientDataSetxsdzb2;
        allLines->open();
        for (const auto &[chid, quantity] : QList<std::pair<QString, double>>{{"Z1", 100}, {"Z2", 9}, {"Z3", 100}}) {
            allLines->append();
            allLines->fieldByName(QStringLiteral("chid"))->setAsString(chid);
            allLines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(quantity);
            allLines->post();
        }
        allLines->setIndexFieldNames(QStringLiteral("quantity1"));
        QStringList chids;
        for (allLines->first(); !allLines->eof(); allLines->next())
            chids << allLines->fieldByName(QStringLiteral("chid"))->asString();
        QCOMPARE(chids.join(u','), QStringLiteral("C003,Z2,C001,Z1,Z3"));
    }

    // What an audit sends: the invoice as fetched, lines included, whatever the
    // window did with it; and what comes back shows at once without being pending.
    void invoiceAsShownAndValuesStoredByTheServer()
    {
        ClientDataSet *headers = data->ClientDataSetxsdtb;
        headers->open();
        QVERIFY(headers->locate(QStringLiteral("xsdid"), QStringLiteral("XS001")));
        // In the returned Delta, the names in fields and the values in oldValues share positions,
        // so a value is found through the index of its name. detailFields does the same for the
        // lines.
        const Delta shown = headers->currentAsShown();
        // The nested field is named apart and left out of fields, because its content travels as
        // the details of the change.
        QCOMPARE(shown.detailField, QStringLiteral("ADOQueryxsdzb"));
        QVERIFY(!shown.fields.contains(QStringLiteral("ADOQueryxsdzb")));
        QCOMPARE(shown.changes.size(), 1);
        const DeltaChange &header = shown.changes.first();
        QCOMPARE(header.kind, DeltaChange::Kind::Unchanged);
        QCOMPARE(header.oldValues.at(shown.fields.indexOf(QStringLiteral("xsdid"))).toString(), QStringLiteral("XS001"));
        // An unchanged record carries only old values; new values would mean something to store.
        QVERIFY(header.newValues.isEmpty());
        QStringList goods;
        for (const DeltaChange &line : header.details) {
            QCOMPARE(line.kind, DeltaChange::Kind::Unchanged);
            goods << line.oldValues.at(shown.detailFields.indexOf(QStringLiteral("chid"))).toString();
        }
        QCOMPARE(goods, (QStringList{"C001", "C003"}));
        // An invoice without lines lists none (an empty list, not no list), but still
        // names the line fields.
        QVERIFY(headers->locate(QStringLiteral("xsdid"), QStringLiteral("XS002")));
        QVERIFY(headers->currentAsShown().changes.first().details.isEmpty());
        QVERIFY(headers->currentAsShown().changes.first().listsLines());
        QCOMPARE(headers->currentAsShown().detailFields, shown.detailFields);

        // Puts values the server has already stored into the current record and its originals
        // alike. That is why the change count stays 0 and why currentAsShown below reports "李四" as
        // an old value.
        headers->takeStoredValues({{QStringLiteral("ischeck"), true}, {QStringLiteral("shrname"), QStringLiteral("李四")}});
        QCOMPARE(headers->fieldByName(QStringLiteral("shrname"))->asString(), QStringLiteral("李四"));
        QCOMPARE(headers->changeCount(), 0);
        headers->cancelUpdates(); // stored values are no pending change to drop
        QVERIFY(headers->fieldByName(QStringLiteral("ischeck"))->asBoolean());
        const DeltaChange after = headers->currentAsShown().changes.first();
        QCOMPARE(after.oldValues.at(shown.fields.indexOf(QStringLiteral("shrname"))).toString(), QStringLiteral("李四"));

        // Only a stored invoice as fetched: not while it is being edited or holds changes.
        headers->edit();
        // The refusals here are compared with "<no error>" only, so their wording is free to
        // change.
        QVERIFY(errorOf([&] { headers->currentAsShown(); }) != QStringLiteral("<no error>"));
        headers->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("改过"));
        headers->post();
        QVERIFY(errorOf([&] { headers->currentAsShown(); }) != QStringLiteral("<no error>"));
        // Stored values are refused as well while the record holds a posted but unapplied change.
        QVERIFY(errorOf([&] { headers->takeStoredValues({{QStringLiteral("shrname"), QString()}}); })
                != QStringLiteral("<no error>"));
        // The lines dataset cannot supply an invoice either; the request has to go to the headers.
        QVERIFY(errorOf([&] { data->ClientDataSetxsdzb->currentAsShown(); }) != QStringLiteral("<no error>"));
    }

    // Covers both directions between a control and its dataset: edit on the source starts editing,
    // and aboutToPost gives controls a last chance to write what was typed.
    void dataSourceEditsAndFlushesControlsBeforePost()
    {
        DataSource *source = data->DataSourcekh;
        ClientDataSet *kh = data->ClientDataSetkh;
        kh->open();
        QString pendingText = QStringLiteral("13900000000");
        // Stands in for a control with text not yet written back. The signal must come while the
        // dataset is still in edit state, or this assignment would be refused and the text lost.
        connect(source, &DataSource::aboutToPost, this, [&] {
            kh->fieldByName(QStringLiteral("tel"))->setAsString(pendingText);
        });
        QVERIFY(source->edit());
        QCOMPARE(kh->state(), DataSetState::Edit);
        kh->post();
        QCOMPARE(kh->fieldByName(QStringLiteral("tel"))->asString(), pendingText);
        QCOMPARE(kh->applyUpdates(0), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from kh where tel='13900000000'")), qint64(1));
        // Without automatic editing, the source's edit returns false and leaves the dataset
        // browsing, so a control knows it must not accept input.
        source->setAutoEdit(false);
        QVERIFY(!source->edit());
        QCOMPARE(kh->state(), DataSetState::Browse);
    }
};

// Uses a core application without a GUI, so the tests run without a display. The moc file is
// included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
