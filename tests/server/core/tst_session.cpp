// One connection's conversation over real TCP: handshake, protocol errors, the rule
// that only the login steps run before Login, login, password change and what a
// logged-in client may not do. Runs over every backend.
#include "NetFixture.h"
#include "Passwords.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtEndian>

using namespace net;

namespace {
// Builds only the four length bytes, so a test can announce a length that does not match what
// follows. The other bad frames go through encodeFrame and are wrong in their content or their
// timing instead.
QByteArray lengthPrefix(quint32 length)
{
    // Network byte order: 100 becomes 00 00 00 64 and 4097 becomes 00 00 10 01.
    const quint32 big = qToBigEndian(length);
    // The size is given because the bytes usually contain zeros, where a C string would end.
    // QByteArray copies them, so the result outlives the local variable.
    return QByteArray(reinterpret_cast<const char *>(&big), 4);
}

// Without a command text the key is left out altogether, which asks the provider for its own fixed
// statement.
QCborMap requestOf(const QString &op, const QString &provider = QStringLiteral("DataSetProviderhz"),
                   const QString &commandText = {})
{
    QCborMap request{{k("op"), op}, {k("provider"), provider}};
    if (!commandText.isEmpty())
        request.insert(k("commandText"), commandText);
    return request;
}

// An ApplyUpdates request that inserts one customer. It is well formed, so before login nothing
// but the missing login can be the reason to refuse it.
QCborMap khInsert(const QString &khid)
{
    // The values under "new" belong to "fields" by position: khid first, then khname. Both lists
    // must keep the same order and length.
    QCborMap delta{{k("fields"), QCborArray{QStringLiteral("khid"), QStringLiteral("khname")}},
                   {k("changes"), QCborArray{QCborMap{{k("id"), 1}, {k("kind"), QStringLiteral("insert")},
                                                      {k("new"), QCborArray{khid, QStringLiteral("客户")}}}}}};
    return QCborMap{{k("op"), proto::op::ApplyUpdates}, {k("provider"), QStringLiteral("DataSetProviderkh")},
                    {k("delta"), delta}, {k("maxErrors"), 0}};
}

// Reads the stored password text straight from the database, past the server, which refuses
// password1 to its clients.
QString storedHash(Database &db, const QString &name)
{
    auto statement = db.prepare(QStringLiteral("select password1 from user1 where username = :n"));
    statement->bind({{QStringLiteral("n"), name}});
    // A name without a row gives an empty string rather than a failure, so callers must not take
    // an empty result for a stored password.
    return statement->next() ? statement->value(0).toString() : QString();
}
} // namespace

// Each test starts its own TestServer, so rows written or passwords changed in one test never
// reach another and the tests may run in any order. What they share is the backend choice, which
// init() sets.
class tst_Session : public QObject {
    Q_OBJECT
private slots:
    // Global data in Qt Test: each test function runs once per backend row, multiplied by the rows
    // of its own data function.
    void initTestCase_data() { addBackendRows(); }
    void init()
    {
        // Qt Test calls init() before each test function and each data row. The backend must be
        // chosen here, before the test body constructs its TestServer.
        QFETCH_GLOBAL(QString, backend);
        currentBackend() = backend;
    }
    void handshake_data();
    void handshake();
    void protocolErrorsCloseOnlyThatConnection_data();
    void protocolErrorsCloseOnlyThatConnection();
    void truncatedFrameAndVanishedClientLeaveServerServing();
    void requestsBeforeLoginAreRefused_data();
    void requestsBeforeLoginAreRefused();
    void beforeLoginReadsOnlyOperatorNames();
    void getSysTimeGivesTimeOfDay();
    void login_data();
    void login();
    void changePasswordChangesOnlyOwnRow();
    void loggedInClientStaysWithinItsRights_data();
    void loggedInClientStaysWithinItsRights();
    void methodNamesIgnoreCase_data();
    void methodNamesIgnoreCase();
};

void tst_Session::handshake_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QString>("classId");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("accepted");
    const QString classId = proto::kClassId;
    QTest::newRow("exact") << QStringLiteral("Brontide.test") << classId << proto::kVersion << true;
    // The two identifiers follow different rules: the class id matches in any case, while the
    // ProgID must match exactly, as a later row checks.
    QTest::newRow("class id in lower case") << QStringLiteral("Brontide.test") << classId.toLower() << proto::kVersion << true;
    QTest::newRow("wrong ProgID") << QStringLiteral("Brontide.other") << classId << proto::kVersion << false;
    QTest::newRow("ProgID differs in case") << QStringLiteral("brontide.TEST") << classId << proto::kVersion << false;
    QTest::newRow("wrong class id") << QStringLiteral("Brontide.test")
                                    << QStringLiteral("{BAE26F42-98C5-11D7-9085-0050BAF496DE}") << proto::kVersion << false;
    // Drops the first and last character, so "{AB}" of length 4 becomes mid(1, 2), "AB". The
    // braces are part of the class id and may not be omitted.
    QTest::newRow("class id without braces") << QStringLiteral("Brontide.test") << classId.mid(1, classId.size() - 2)
                                             << proto::kVersion << false;
    // Plus binds tighter than the stream operator, so this row carries one number, the next higher
    // version. A newer client is refused too; versions must be equal.
    QTest::newRow("wrong version") << QStringLiteral("Brontide.test") << classId << proto::kVersion + 1 << false;
}

void tst_Session::handshake()
{
    QFETCH(QString, progId);
    QFETCH(QString, classId);
    QFETCH(int, version);
    QFETCH(bool, accepted);
    TestServer server;
    RawClient client(server.port());
    QVERIFY(client.connected());
    const QCborMap answer = client.hello(progId, classId, version);
    QCOMPARE(isOk(answer), accepted);
    if (accepted) {
        QCOMPARE(answer.value(k("server")).toString(), QStringLiteral("Brontide"));
        QCOMPARE(answer.value(k("version")).toInteger(), proto::kVersion);
        // The conversation goes on.
        QVERIFY(isOk(client.call(QStringLiteral("GetSysTime"), QCborArray{QCborValue()})));
    } else {
        // The order matters to the client: it first gets an answer with the reason, and only then
        // does the server close the connection.
        QVERIFY2(!errorOf(answer).isEmpty(), "a refused handshake names the reason");
        QVERIFY(client.waitClosed());
    }
}

// The bytes go onto the socket unchanged. The rows cover errors in the length, in the CBOR, in the
// shape of the message and in the order of the conversation.
void tst_Session::protocolErrorsCloseOnlyThatConnection_data()
{
    QTest::addColumn<bool>("helloFirst");
    QTest::addColumn<QByteArray>("bytes");
    // A valid request that several rows damage in one way each, so every such row has a single
    // cause of failure.
    const QByteArray map = QCborMap{{k("op"), proto::op::GetProviderNames}}.toCborValue().toCbor();
    QTest::newRow("request before hello") << false << encodeFrame(map);
    // The explicit length 3 keeps the final zero byte, which would otherwise end the literal.
    QTest::newRow("malformed CBOR") << true << encodeFrame(QByteArray("\xff\xfe\x00", 3));
    // The frame length is computed from the shortened map, so the frame itself is complete and
    // only the CBOR inside it ends too early.
    QTest::newRow("CBOR cut short") << true << encodeFrame(map.left(map.size() - 2));
    // Byte 0x81 opens a CBOR array of one element, so this is 3000 arrays around the number 1. At
    // 3001 bytes it stays under the 4096 limit of this test, so the depth is what gets refused,
    // not the size.
    QTest::newRow("nested too deep") << true << encodeFrame(QByteArray(3000, '\x81') + '\x01');
    // The extra byte is counted in the frame length. It is therefore part of this message and not
    // the start of the next one.
    QTest::newRow("bytes after the map") << true << encodeFrame(map + QByteArray("\x01", 1));
    QTest::newRow("not a map") << true << encodeFrame(QCborValue(QCborArray{1, 2}).toCbor());
    QTest::newRow("map without op") << true << encodeFrame(QCborMap{{k("x"), 1}}.toCborValue().toCbor());
    QTest::newRow("empty frame") << true << lengthPrefix(0);
    // One more than the limit of 4096. Only 64 of the announced 4097 bytes follow, so the server
    // has to refuse on the length alone; waiting for the whole body would leave the client without
    // an answer.
    QTest::newRow("oversize length") << true << lengthPrefix(4097) + QByteArray(64, 'x');
    // The largest 32-bit length, with no body at all. Read as a signed number it would be -1 and
    // slip under a simple upper limit.
    QTest::newRow("oversize length before hello") << false << lengthPrefix(0xFFFFFFFFu);
}

void tst_Session::protocolErrorsCloseOnlyThatConnection()
{
    QFETCH(bool, helloFirst);
    QFETCH(QByteArray, bytes);
    // A small limit lets the oversize row exceed it by one byte while the nested row still fits.
    TestServer server([](ServerOptions &options) { options.maxFrameBytes = 4096; });
    // Logged in before the offender connects, so its later call shows that an existing session
    // survives the error of another one.
    RawClient bystander(server.port());
    QVERIFY(bystander.open());

    RawClient offender(server.port());
    if (helloFirst)
        QVERIFY(isOk(offender.hello()));
    offender.sendRaw(bytes);
    // The answer is optional because the connection may close without one. The check that follows
    // returns from the test before the value is dereferenced.
    const std::optional<QCborMap> answer = offender.next();
    QVERIFY2(answer.has_value(), "the offender is told what was wrong");
    QVERIFY(!isOk(*answer));
    // The text names either the protocol or, for a client that skipped the greeting, the missing
    // hello.
    QVERIFY(errorOf(*answer).contains(QStringLiteral("协议")) || errorOf(*answer).contains(QStringLiteral("hello")));
    QVERIFY(offender.waitClosed());

    // The client already logged in and a newcomer are both served.
    QVERIFY(isOk(bystander.call(QStringLiteral("GetSysTime"), QCborArray{QCborValue()})));
    RawClient newcomer(server.port());
    QVERIFY(newcomer.open(1));
}

// Two clients leave in the middle of a frame, one while sending and one while receiving. Both
// sessions must end by themselves, and a later client must still get the complete data.
void tst_Session::truncatedFrameAndVanishedClientLeaveServerServing()
{
    TestServer server;
    {
        // Enough customers for a fetch of several frames, and more bytes than the
        // server queues before it waits for the client to read.
        auto db = server.openDatabase();
        // The rows must be big; a server database holds texts to their declared width.
        if (server.location->isPostgres())
            db->execute(QStringLiteral("alter table kh alter column address type varchar(1000)"));
        // One transaction around all inserts avoids a commit per row, and the server sees either
        // none of the customers or all of them.
        Transaction transaction(*db);
        // Three chunks of rows. Each address is 500 characters of three bytes in UTF-8, about 1500
        // bytes per row. The id is padded to six digits, so row 12 becomes K000012.
        for (int i = 0; i < 3 * proto::kRowsPerChunk; ++i)
            db->execute(QStringLiteral("insert into kh (khid, khname, address) values (:id, :name, :address)"),
                        {{QStringLiteral("id"), QStringLiteral("K%1").arg(i, 6, 10, QLatin1Char('0'))},
                         {QStringLiteral("name"), QStringLiteral("客户%1").arg(i)},
                         {QStringLiteral("address"), QString(500, u'路')}});
        transaction.commit();
    }
    {
        // Announces 100 bytes and sends 10, so the server is left waiting for 90 that never come.
        RawClient truncated(server.port());
        QVERIFY(truncated.open());
        truncated.sendRaw(lengthPrefix(100) + QByteArray(10, 'x'));
        // Waits until the socket has handed its bytes to the system. Leaving the block destroys
        // the client, and the server should have the partial frame by then.
        QVERIFY(waitUntil([&] { return truncated.socket().bytesToWrite() == 0; }));
    }
    {
        RawClient vanished(server.port());
        QVERIFY(vanished.open());
        vanished.send(requestOf(proto::op::GetRecords, QStringLiteral("DataSetProviderkh")));
        // The first bytes of the answer show that the server has begun to send. Aborting earlier
        // could end the connection before the fetch had started.
        QVERIFY(waitUntil([&] { return vanished.socket().bytesAvailable() > 0; }));
        vanished.socket().abort();
    }
    // Must come before the next client connects, since that client would itself raise the count to
    // 1.
    QVERIFY2(waitUntil([&] { return server.listener->connectionCount() == 0; }), "both sessions ended");

    RawClient next(server.port());
    QVERIFY(next.open());
    const auto rows = next.fetchRows(QStringLiteral("DataSetProviderkh"), {});
    QVERIFY(rows.has_value());
    QCOMPARE(rows->size(), 3 * proto::kRowsPerChunk);
}

// Each request is one that would do or reveal something if it ran, so a missing check shows up in
// the database, in the registry or in the answer.
void tst_Session::requestsBeforeLoginAreRefused_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::newRow("execute") << QCborMap{{k("op"), proto::op::Execute}, {k("provider"), QStringLiteral("DataSetProviderhz")},
                                         {k("commandText"), QStringLiteral("delete from kh")}};
    QTest::newRow("applyUpdates") << khInsert(QStringLiteral("K1"));
    QTest::newRow("getProviderNames") << QCborMap{{k("op"), proto::op::GetProviderNames}};
    QTest::newRow("getParams") << requestOf(proto::op::GetParams, QStringLiteral("DataSetProviderkh"));
    // The method name also serves as the name of the data row. The four arguments are the same as
    // in the AddUser call that succeeds after login in methodNamesIgnoreCase.
    for (const char *method : {"AddUser", "DelUser"})
        QTest::newRow(method) << QCborMap{{k("op"), proto::op::Call}, {k("method"), QLatin1StringView(method)},
                                          {k("args"), QCborArray{QStringLiteral("h"), QStringLiteral("1.2.3.4"),
                                                                 QStringLiteral("u"), QStringLiteral("10:00:00")}}};
    // Sent in lower case on purpose: since method names ignore case, the check for a login must
    // hold for every spelling.
    QTest::newRow("ChangePassword") << QCborMap{{k("op"), proto::op::Call}, {k("method"), QStringLiteral("changepassword")},
                                                {k("args"), QCborArray{QStringLiteral("x")}}};
}

void tst_Session::requestsBeforeLoginAreRefused()
{
    QFETCH(QCborMap, request);
    TestServer server;
    auto db = server.openDatabase();
    // A customer that must survive. The delete request would leave no row and the insert of K1
    // would leave two, so finding exactly K0 rules out both.
    db->execute(QStringLiteral("insert into kh (khid, khname) values ('K0', '老客户')"));
    RawClient client(server.port());
    QVERIFY(isOk(client.hello()));
    const QCborMap answer = client.request(request);
    QVERIFY(!isOk(answer));
    // One text for every refused request, asking the client to log in first.
    QCOMPARE(errorOf(answer), QStringLiteral("请先登录"));
    // Nothing happened, and the connection is still usable.
    QVERIFY(server.registry.entries().isEmpty());
    auto customers = db->prepare(QStringLiteral("select khid from kh"));
    QVERIFY(customers->next());
    QCOMPARE(customers->value(0).toString(), QStringLiteral("K0"));
    QVERIFY(!customers->next());
    // Releases the statement, and any read it still holds open, before the login makes the server
    // use the same database.
    customers.reset();
    const auto &[name, password] = seedOperators().first();
    QVERIFY(isOk(client.login(name, password)));
}

// A login dialog needs the list of operators before anyone has logged in. This one query is let
// through; the password column and other tables are not.
void tst_Session::beforeLoginReadsOnlyOperatorNames()
{
    TestServer server;
    RawClient client(server.port());
    QVERIFY(isOk(client.hello()));

    const auto names = client.fetchRows(QStringLiteral("DataSetProviderhz"), QStringLiteral("select username from user1"));
    QVERIFY(names.has_value());
    QStringList got;
    for (const QCborArray &row : *names)
        got << row.at(0).toString();
    // The query has no order by, so the rows may come in any order. Both lists are sorted before
    // they are compared.
    got.sort();
    QStringList expected;
    for (const auto &entry : seedOperators())
        expected << entry.first;
    expected.sort();
    QCOMPARE(got, expected);

    // All three run on the same connection, so a refusal must also leave it able to answer the
    // next request.
    for (const QString &sql : {QStringLiteral("select * from user1"), QStringLiteral("select password1 from user1"),
                               QStringLiteral("select * from kh")}) {
        QString error;
        QVERIFY2(!client.fetchRows(QStringLiteral("DataSetProviderhz"), sql, &error).has_value(), qPrintable(sql));
        QVERIFY(!error.isEmpty());
    }
    // The fixed statement of a provider reads more than the names as well.
    QVERIFY(!client.fetchRows(QStringLiteral("DataSetProviderkh"), {}).has_value());
}

void tst_Session::getSysTimeGivesTimeOfDay()
{
    TestServer server;
    RawClient client(server.port());
    QVERIFY(isOk(client.hello()));
    // The argument goes both ways: the client sends a value and finds the time in its place in the
    // returned args. A full date is sent so that a server which merely echoed it would fail the
    // pattern below.
    const QCborMap answer = client.call(QStringLiteral("GetSysTime"), QCborArray{QStringLiteral("2024-01-01 00:00:00")});
    QVERIFY(isOk(answer));
    QCOMPARE(answer.value(k("result")).toBool(), true);
    const QString time = answer.value(k("args")).toArray().at(0).toString();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$")).match(time).hasMatch(), qPrintable(time));
    // The pattern checks only the shape; 99:99:99.999 would match it. Parsing also checks the
    // ranges.
    QVERIFY(QTime::fromString(time, QStringLiteral("HH:mm:ss.zzz")).isValid());
}

void tst_Session::login_data()
{
    // Name and password are CBOR values rather than strings, so that rows can send a number or
    // null where text is expected.
    QTest::addColumn<QCborValue>("name");
    QTest::addColumn<QCborValue>("password");
    QTest::addColumn<bool>("accepted");
    const auto &[zhang, zhangPassword] = seedOperators().at(0);
    const auto &[li, liPassword] = seedOperators().at(1);
    QTest::newRow("right") << QCborValue(zhang) << QCborValue(zhangPassword) << true;
    QTest::newRow("other operator") << QCborValue(li) << QCborValue(liPassword) << true;
    QTest::newRow("wrong password") << QCborValue(zhang) << QCborValue(QStringLiteral("zs-口令2")) << false;
    QTest::newRow("password of another operator") << QCborValue(zhang) << QCborValue(liPassword) << false;
    // Relies on the seeded password containing a lower case letter; without one this row would
    // send the correct password.
    QTest::newRow("password in other case") << QCborValue(li) << QCborValue(liPassword.toUpper()) << false;
    QTest::newRow("unknown operator") << QCborValue(QStringLiteral("王五")) << QCborValue(zhangPassword) << false;
    // The blank must count as part of the name, whichever way the backend compares text.
    QTest::newRow("name with trailing blank") << QCborValue(zhang + u' ') << QCborValue(zhangPassword) << false;
    QTest::newRow("empty password") << QCborValue(zhang) << QCborValue(QString()) << false;
    QTest::newRow("password not text") << QCborValue(zhang) << QCborValue(12345) << false;
    QTest::newRow("null name") << QCborValue(nullptr) << QCborValue(zhangPassword) << false;
}

void tst_Session::login()
{
    QFETCH(QCborValue, name);
    QFETCH(QCborValue, password);
    QFETCH(bool, accepted);
    // Long enough to measure, short enough not to slow down the many refused rows.
    TestServer server([](ServerOptions &options) { options.loginFailureDelayMs = 150; });
    RawClient client(server.port());
    QVERIFY(isOk(client.hello()));
    QElapsedTimer timer;
    timer.start();
    const QCborMap answer = client.call(QStringLiteral("Login"), QCborArray{name, password});
    QCOMPARE(isOk(answer), accepted);
    // Asked after success and failure alike. It shows the real state of the session, not just what
    // the answer to Login claims.
    const QCborMap names = client.request(QCborMap{{k("op"), proto::op::GetProviderNames}});
    if (accepted) {
        QVERIFY(isOk(names));
        QVERIFY(names.value(k("names")).toArray().contains(QStringLiteral("DataSetProviderxsdtb")));
        // The password does not travel back.
        QVERIFY(!answer.value(k("args")).toArray().contains(password));
    } else {
        // Unknown name, wrong password and wrong type all get this same text, so the answer does
        // not tell whether an operator exists.
        QCOMPARE(errorOf(answer), QStringLiteral("口令不正确"));
        QVERIFY2(timer.elapsed() >= 150, "a wrong password is answered only after the delay");
        QCOMPARE(errorOf(names), QStringLiteral("请先登录"));
    }
}

void tst_Session::changePasswordChangesOnlyOwnRow()
{
    TestServer server;
    const auto &[zhang, oldPassword] = seedOperators().at(0);
    const auto &[li, liPassword] = seedOperators().at(1);
    auto db = server.openDatabase();
    // Both rows are read before the change, so that the test can tell a changed row from an
    // untouched one.
    const QString zhangBefore = storedHash(*db, zhang);
    const QString liBefore = storedHash(*db, li);

    RawClient client(server.port());
    // Must log in as operator 0, the one whose row is checked below.
    QVERIFY(client.open(0));
    const QString newPassword = QStringLiteral("新的-口令");
    // The request carries only the new password and no name. The server has to take the operator
    // from the session, which is why no other row can be addressed.
    const QCborMap answer = client.call(QStringLiteral("ChangePassword"), QCborArray{newPassword});
    QVERIFY2(isOk(answer), qPrintable(errorOf(answer)));
    QVERIFY(!answer.value(k("args")).toArray().contains(newPassword));

    const QString zhangAfter = storedHash(*db, zhang);
    // Three separate conditions: the row has changed, it does not contain the password as readable
    // text, and the new password verifies against it.
    QVERIFY(zhangAfter != zhangBefore);
    QVERIFY(!zhangAfter.contains(newPassword));
    QVERIFY(passwords::verify(newPassword, zhangAfter));
    QCOMPARE(storedHash(*db, li), liBefore);

    // New connections, because the first one is already logged in and would not show which
    // password Login now accepts.
    RawClient withOld(server.port());
    QVERIFY(isOk(withOld.hello()));
    QCOMPARE(errorOf(withOld.login(zhang, oldPassword)), QStringLiteral("口令不正确"));
    RawClient withNew(server.port());
    QVERIFY(isOk(withNew.hello()));
    QVERIFY(isOk(withNew.login(zhang, newPassword)));
    RawClient other(server.port());
    QVERIFY(isOk(other.hello()));
    QVERIFY(isOk(other.login(li, liPassword)));
}

// Reading and writing ordinary tables is allowed. Password data, other database files, settings
// and the table structure are out of reach, whether through a read or an execute.
void tst_Session::loggedInClientStaysWithinItsRights_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("commandText");
    QTest::addColumn<bool>("allowed");
    const QString get = proto::op::GetRecords, exec = proto::op::Execute;
    QTest::newRow("read names") << get << QStringLiteral("select username from user1") << true;
    QTest::newRow("read customers") << get << QStringLiteral("select * from kh") << true;
    // Writes every row but gives each column its own value back, so the right to write is tested
    // without changing the data.
    QTest::newRow("write customers") << exec << QStringLiteral("update kh set tel = tel") << true;
    QTest::newRow("read password1") << get << QStringLiteral("select password1 from user1") << false;
    QTest::newRow("read all of user1") << get << QStringLiteral("select * from user1") << false;
    QTest::newRow("write password1") << exec << QStringLiteral("update user1 set password1 = 'x'") << false;
    QTest::newRow("attach") << exec << QStringLiteral("attach database 'other.db' as other") << false;
    QTest::newRow("pragma") << exec << QStringLiteral("pragma journal_mode = delete") << false;
    // The same kind of statement through the reading operation: the limit must not depend on which
    // request carries the text.
    QTest::newRow("pragma read") << get << QStringLiteral("pragma table_info(user1)") << false;
    QTest::newRow("create table") << exec << QStringLiteral("create table t (x)") << false;
    QTest::newRow("drop table") << exec << QStringLiteral("drop table kh") << false;
}

void tst_Session::loggedInClientStaysWithinItsRights()
{
    QFETCH(QString, op);
    QFETCH(QString, commandText);
    QFETCH(bool, allowed);
    TestServer server;
    RawClient client(server.port());
    QVERIFY(client.open());
    bool ok = false;
    QString error;
    // Reading goes through fetchRows, which collects the rows of an answer. Any other operation
    // gets a single answer map, so both ways are reduced to a flag and an error text.
    if (op == proto::op::GetRecords) {
        ok = client.fetchRows(QStringLiteral("DataSetProviderhz"), commandText, &error).has_value();
    } else {
        const QCborMap answer = client.request(requestOf(op, QStringLiteral("DataSetProviderhz"), commandText));
        ok = isOk(answer);
        error = errorOf(answer);
    }
    QVERIFY2(ok == allowed, qPrintable(error));
    if (!allowed)
        QVERIFY(!error.isEmpty());
    // A refused statement leaves the session logged in and working.
    QVERIFY(isOk(client.request(QCborMap{{k("op"), proto::op::GetProviderNames}})));
    auto db = server.openDatabase();
    QVERIFY(db->prepare(QStringLiteral("select 1 from kh"))); // kh is still there
    // An attach that had run could have created this file, so its absence is checked as well as
    // the refusal.
    QVERIFY(!QFile::exists(server.dir.filePath(QStringLiteral("other.db"))));
}

void tst_Session::methodNamesIgnoreCase_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("known");
    QTest::newRow("as the client writes it") << QStringLiteral("GetSysTime") << true;
    QTest::newRow("lower case") << QStringLiteral("getsystime") << true;
    QTest::newRow("upper case") << QStringLiteral("GETSYSTIME") << true;
    // One letter too many: the whole name has to match, not just its beginning.
    QTest::newRow("unknown") << QStringLiteral("GetSysTimes") << false;
    QTest::newRow("empty") << QString() << false;
}

void tst_Session::methodNamesIgnoreCase()
{
    QFETCH(QString, method);
    QFETCH(bool, known);
    TestServer server;
    RawClient client(server.port());
    QVERIFY(client.open());
    const QCborMap answer = client.call(method, QCborArray{QCborValue()});
    QCOMPARE(isOk(answer), known);
    if (!known)
        QVERIFY(errorOf(answer).contains(method));
    // Registry methods too, in any case, once logged in.
    QVERIFY(isOk(client.call(QStringLiteral("aDDuSER"), QCborArray{QStringLiteral("h"), QStringLiteral("1.2.3.4"),
                                                                   QStringLiteral("u"), QStringLiteral("10:00:00")})));
    // Exactly one entry, so the call was carried out and the login itself had added none.
    QCOMPARE(server.registry.entries().size(), 1);
}

// The variant without a GUI creates a QCoreApplication, which gives the sockets an event loop and
// lets the test run on a machine without a display.
QTEST_GUILESS_MAIN(tst_Session)
#include "tst_session.moc"
