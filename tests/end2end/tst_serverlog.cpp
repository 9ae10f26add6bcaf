// The server's log as an administrator reads it on standard error (or in journald):
// a real Brontide, a client speaking the wire protocol over 127.0.0.1, and the lines
// that a connection, failed and good logins, refused requests and the end of each
// connection leave, each with time, level and category. No password ever appears, and
// no client can start a log line of its own.
#include "BrontideProcess.h"
#include "Error.h"
#include "TestCertificates.h"
#include "Frame.h"
#include "Protocol.h"
#include "Requests.h"

#include <QCborMap>
#include <QCborValue>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

namespace {

// Starts real Brontide servers, talks to them in protocol frames and matches what they write on
// standard error against regular expressions. Client sends requests and decodes answers, while
// BrontideProcess runs the server and collects its output. The rows of lines() form one continuous
// story: they share m_server, m_client and m_clientPort, so each depends on the rows before it and
// the last one stops the server. The other tests start servers of their own, some of them on the
// database that initTestCase() prepared.
const QString kOperator = QStringLiteral("王五");
const QString kPassword = QStringLiteral("日志口令-Secret42");
const QString kWrongPassword = QStringLiteral("错误口令-Guess7");
// A name that tries to write a line of its own into the log.
const QString kForgedName = QStringLiteral("王五\n2020-01-01 00:00:00.000 info brontide.login: 登录成功：操作员“管理员”");

// Applied to one line at a time, without its line break. The message after the category must not
// be empty.
const QRegularExpression kLogLine(QStringLiteral(
    "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3} (debug|info|warning|error|fatal) [A-Za-z0-9_.-]+: .+$"));

// One client connection speaking frames, answer by answer.
class Client {
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        return m_socket.waitForConnected(BrontideProcess::kWaitMs);
    }
    quint16 localPort() const { return m_socket.localPort(); }
    void sendRaw(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        // Pushes the bytes out now, since no event loop runs between the steps to do it later.
        m_socket.flush();
    }
    // Sends one request and waits for its answer (empty map when none came).
    QCborMap ask(const QByteArray &payload)
    {
        // Answers carry no match to their request here: the next frame to arrive is taken as the
        // answer. Send one request at a time and read its answer before the next.
        sendRaw(encodeFrame(payload));
        return answer();
    }
    QCborMap answer()
    {
        QDeadlineTimer deadline(BrontideProcess::kWaitMs);
        while (!deadline.hasExpired()) {
            // Frames already buffered are handed out before the socket is read again, so two
            // answers that arrive together are returned by two calls.
            if (const std::optional<QByteArray> frame = m_reader.next())
                return QCborValue::fromCbor(*frame).toMap();
            // A closed socket ends the wait only when its buffer is empty too, so an answer sent
            // just before the server hung up is still read.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0)
                return {};
            // The result does not matter: after a timeout readAll() is empty and the loop goes
            // round again. The short wait keeps the deadline and the connection state checked.
            m_socket.waitForReadyRead(50);
            m_reader.append(m_socket.readAll());
        }
        return {};
    }
    QCborMap hello() { return ask(requests::hello(proto::kProgId, proto::kClassId, proto::kVersion)); }
    QCborMap login(const QString &name, const QString &password)
    {
        return ask(requests::call(QStringLiteral("Login"), {name, password}));
    }
    void close()
    {
        m_socket.disconnectFromHost();
        // The socket may already be unconnected, for instance when the server closed first, and
        // then there is nothing to wait for.
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(BrontideProcess::kWaitMs);
    }

private:
    QTcpSocket m_socket;
    // Lives as long as the connection, because a read may end in the middle of a frame and the
    // rest comes with a later one.
    FrameReader m_reader{kDefaultMaxFrameBytes};
};

bool ok(const QCborMap &answer)
{
    // A missing "ok" reads as false, and so does the empty map that answer() returns on a timeout
    // or a closed connection. A check for !ok() therefore does not by itself prove that the server
    // sent a refusal.
    return answer.value(QLatin1StringView("ok")).toBool();
}

// A database with the operator, made by the program's own command.
bool prepareDatabase(const QString &path)
{
    BrontideProcess maker(QStringLiteral(BRONTIDE_PATH));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, so it is not among the command's arguments.
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), kPassword);
    maker.setEnvironment(environment);
    return maker.runToEnd({QStringLiteral("--database"), path, QStringLiteral("--add-operator"), kOperator})
        && maker.exitCode() == 0;
}

QStringList serverArguments(const QString &database)
{
    // Port 0 lets the system pick a free port, so several servers can run side by side. The tests
    // ask BrontideProcess for the number afterwards.
    return {QStringLiteral("--database"), database, QStringLiteral("--port"), QStringLiteral("0"),
            QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless")};
}

// One connection with a wrong password, closed by the client.
bool connectAndFailLogin(quint16 port)
{
    Client client;
    // True only when the connection and the greeting succeed and the login does not. The order
    // matters: each step runs only if the one before it worked.
    const bool done = client.connectTo(port) && ok(client.hello()) && !ok(client.login(kOperator, kWrongPassword));
    client.close();
    return done;
}

enum class Step {
    Connect,
    FailedLogin,
    ForgedName,
    RefusedBeforeLogin,
    GoodLogin,
    DatabaseRefusal,
    ClientCloses,
    OversizedFrame,
    ServerStops
};

} // namespace
// Lets a Step be stored in a test data column and fetched again. The macro has to stand outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Step)

class tst_ServerLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lines_data();
    void lines();
    void levels_data();
    void levels();
    void journaldGetsPriorities();
    void everyAddressServerShowsIpv4AndListenFailure();
    void plainClientRefusedByTlsServerIsLogged();

private:
    bool hasLine(const QString &pattern, int timeoutMs = BrontideProcess::kWaitMs);

    // Declared before the server and the client, so it is destroyed after them and the database
    // folder outlives the process that uses it.
    QTemporaryDir m_dir;
    QString m_database;
    std::unique_ptr<BrontideProcess> m_server;
    std::unique_ptr<Client> m_client;  // the connection the steps share
    // Kept apart from the socket, which no longer reports its port once closed, while the line
    // about the connection's end still has to be matched by it.
    quint16 m_clientPort = 0;
};

void tst_ServerLog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_database = m_dir.filePath(QStringLiteral("sale.db"));
    QVERIFY(prepareDatabase(m_database));
    m_server = std::make_unique<BrontideProcess>(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(m_server->start(serverArguments(m_database)), m_server->describe().constData());
}

bool tst_ServerLog::hasLine(const QString &pattern, int timeoutMs)
{
    // With the multiline option ^ and $ match at each line, so the pattern must cover a whole line
    // and callers escape its special characters. The search covers everything logged so far, which
    // is why the connection lines include the client's port to tell one connection from another.
    const QRegularExpression line(QStringLiteral("^") + pattern + QStringLiteral("$"), QRegularExpression::MultilineOption);
    return m_server->waitFor([&] { return line.match(m_server->err()).hasMatch(); }, timeoutMs);
}

void tst_ServerLog::lines_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("line"); // after the time; %P is the client's port

    // The port is unknown while the rows are built, so %P stays as a mark that lines() replaces
    // once the client has connected.
    const QString peer = QStringLiteral("127\\.0\\.0\\.1:%P");
    QTest::newRow("connection accepted") << Step::Connect << QStringLiteral("info brontide\\.net: 接受连接 ") + peer;
    QTest::newRow("failed login") << Step::FailedLogin
                                  << QStringLiteral("warning brontide\\.login: 登录失败：操作员“王五”，地址 127\\.0\\.0\\.1");
    QTest::newRow("a line break in the name stays in its line")
        << Step::ForgedName
        << QStringLiteral("warning brontide\\.login: 登录失败：操作员“王五\\\\u000a2020-01-01 00:00:00\\.000 info .*”，地址 127\\.0\\.0\\.1");
    QTest::newRow("request before login refused")
        << Step::RefusedBeforeLogin
        << QStringLiteral("warning brontide\\.request: 拒绝请求（未登录）：客户端 127\\.0\\.0\\.1：execute");
    QTest::newRow("good login") << Step::GoodLogin
                                << QStringLiteral("info brontide\\.login: 登录成功：操作员“王五”，地址 127\\.0\\.0\\.1");
    QTest::newRow("database refusal keeps the database's own text")
        << Step::DatabaseRefusal << QStringLiteral("warning brontide\\.db: SQLite \\d+ UNIQUE constraint failed: kh\\.khid");
    // The name comes from the good login earlier on this same connection. The failed attempts
    // before it leave no trace in this line.
    QTest::newRow("client closes")
        << Step::ClientCloses
        << QStringLiteral("info brontide\\.net: 连接结束 ") + peer
               + QStringLiteral("，操作员“王五”，历时 \\d+\\.\\d{3} 秒，原因：客户端关闭连接");
    QTest::newRow("oversized frame before login")
        << Step::OversizedFrame
        << QStringLiteral("info brontide\\.net: 连接结束 ") + peer
               + QStringLiteral("，操作员（未登录），历时 \\d+\\.\\d{3} 秒，原因：请求被拒绝");
    QTest::newRow("server stops")
        << Step::ServerStops
        << QStringLiteral("info brontide\\.net: 连接结束 ") + peer
               + QStringLiteral("，操作员“王五”，历时 \\d+\\.\\d{3} 秒，原因：服务器停止");
}

void tst_ServerLog::lines()
{
    QFETCH(Step, step);
    QFETCH(QString, line);
    // If the server died in an earlier row, this reports its output at once instead of letting
    // every later step time out.
    QVERIFY2(m_server->running() || step == Step::ServerStops, m_server->describe().constData());

    // Replacing m_client drops the previous connection and its half-read data. The port is noted
    // here because later rows reuse this client without connecting again.
    const auto newClient = [this] {
        m_client = std::make_unique<Client>();
        const bool connected = m_client->connectTo(m_server->port());
        m_clientPort = m_client->localPort();
        return connected;
    };
    switch (step) {
    case Step::Connect:
        QVERIFY(newClient());
        break;
    case Step::FailedLogin:
        // The greeting is sent once per connection; the following rows go on from it without
        // repeating it.
        QVERIFY(ok(m_client->hello()));
        QVERIFY(!ok(m_client->login(kOperator, kWrongPassword)));
        break;
    case Step::ForgedName:
        QVERIFY(!ok(m_client->login(kForgedName, kWrongPassword)));
        break;
    case Step::RefusedBeforeLogin:
        // Two logins have failed on this connection by now, so it is still without an operator.
        QVERIFY(!ok(m_client->ask(requests::execute(QStringLiteral("DataSetProviderkh"), QStringLiteral("delete from kh"), {}))));
        break;
    case Step::GoodLogin:
        QVERIFY(ok(m_client->login(kOperator, kPassword)));
        break;
    case Step::DatabaseRefusal: {
        // The same row is inserted twice: the first insert must succeed, so that the second breaks
        // the unique khid and nothing else.
        const QByteArray insert = requests::execute(QStringLiteral("DataSetProviderhz"),
                                                    QStringLiteral("insert into kh (khid, khname) values ('LOG1', '甲')"), {});
        QVERIFY(ok(m_client->ask(insert)));
        const QCborMap refused = m_client->ask(insert);
        QVERIFY(!ok(refused));
        // The operator reads Chinese; the database's English stays in the log.
        QVERIFY(!refused.value(QLatin1StringView("error")).toString().contains(QStringLiteral("UNIQUE")));
        break;
    }
    case Step::ClientCloses:
        m_client->close();
        break;
    case Step::OversizedFrame: {
        QVERIFY(newClient());
        QVERIFY(ok(m_client->hello()));
        // Announces 1 MiB where only small requests are taken before login.
        m_client->sendRaw(frameHeader(1u << 20) + QByteArray(64, 'x'));
        // The header announces 1048576 bytes but only 64 follow, so the refusal has to come from
        // the announced length, without waiting for the body.
        QVERIFY(!ok(m_client->answer()));
        // This step leaves two lines: the refusal, checked here, and the end of the connection,
        // which is the row's own pattern.
        QVERIFY(hasLine(QStringLiteral("\\S+ \\S+ warning brontide\\.request: 拒绝请求：客户端 127\\.0\\.0\\.1:%1：.+；连接将关闭")
                            .arg(m_clientPort)));
        break;
    }
    case Step::ServerStops:
        // The client is logged in and left open, so that stopping the server is what ends its
        // connection. No later row can use this server.
        QVERIFY(newClient());
        QVERIFY(ok(m_client->hello()));
        QVERIFY(ok(m_client->login(kOperator, kPassword)));
        QVERIFY(m_server->stop());
        QCOMPARE(m_server->exitCode(), 0);
        break;
    }
    line.replace(QStringLiteral("%P"), QString::number(m_clientPort));
    // The two leading fields are the date and the time.
    QVERIFY2(hasLine(QStringLiteral("\\S+ \\S+ ") + line), m_server->describe().constData());

    // Every line has the format; no password, right or wrong, is ever written.
    const QStringList lines = m_server->err().split(u'\n', Qt::SkipEmptyParts);
    for (const QString &logged : lines)
        QVERIFY2(kLogLine.match(logged).hasMatch(), qPrintable(logged));
    for (const QString &secret : {kPassword, kWrongPassword}) {
        QVERIFY(!m_server->err().contains(secret));
        QVERIFY(!m_server->out().contains(secret));
    }
    // The forged text may appear after an escaped break, as its row expects, but not at the start
    // of a line.
    QVERIFY(!m_server->err().contains(QStringLiteral("\n2020-01-01")));
}

void tst_ServerLog::levels_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("debugLines");   // each request
    QTest::addColumn<bool>("infoLines");    // connection accepted
    QTest::addColumn<bool>("warningLines"); // failed login

    QTest::newRow("debug") << QStringLiteral("debug") << true << true << true;
    QTest::newRow("info") << QStringLiteral("info") << false << true << true;
    // Written in capitals on purpose: the level must be understood whatever its case.
    QTest::newRow("warning") << QStringLiteral("WARNING") << false << false << true;
    QTest::newRow("error") << QStringLiteral("error") << false << false << false;
}

void tst_ServerLog::levels()
{
    QFETCH(QString, level);
    QFETCH(bool, debugLines);
    QFETCH(bool, infoLines);
    QFETCH(bool, warningLines);

    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(server.start(serverArguments(m_database) + QStringList{QStringLiteral("--log-level"), level}),
             server.describe().constData());
    QVERIFY(connectAndFailLogin(server.port()));
    // The connection's end is logged before the server stops it: every line is written.
    QVERIFY(server.stop());
    const QString err = server.err();
    // Comparing with the flag checks both ways: the line must be there at its level and absent at
    // a stricter one.
    QCOMPARE(err.contains(QStringLiteral(" debug brontide.request: 客户端 127.0.0.1：请求 hello")), debugLines);
    QCOMPARE(err.contains(QStringLiteral(" info brontide.net: 接受连接 127.0.0.1:")), infoLines);
    QCOMPARE(err.contains(QStringLiteral(" warning brontide.login: 登录失败：操作员“王五”")), warningLines);
    // A failed login is the most severe event of this run, so above warning the log must be
    // completely empty.
    if (!warningLines)
        QVERIFY2(err.isEmpty(), qPrintable(err));
}

void tst_ServerLog::journaldGetsPriorities()
{
    // systemd names the stream it gave the service as JOURNAL_STREAM (device:inode of
    // standard error); a shell does the same here for the test's pipe.
    BrontideProcess server(QStringLiteral("/bin/sh"));
    // The shell receives the program's path as $0 and its arguments as $@. exec replaces the
    // shell, so stopping the server reaches Brontide itself, and stat follows the link to the very
    // pipe Brontide inherits as standard error.
    const QString script = QStringLiteral("JOURNAL_STREAM=$(stat -L -c %d:%i /proc/self/fd/2) exec \"$0\" \"$@\"");
    QVERIFY2(server.start(QStringList{QStringLiteral("-c"), script, QStringLiteral(BRONTIDE_PATH)} + serverArguments(m_database)),
             server.describe().constData());
    QVERIFY(connectAndFailLogin(server.port()));
    QVERIFY(server.stop());
    const QStringList lines = server.err().split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    static const QRegularExpression priority(QStringLiteral("^<(\\d)>(.*)$"));
    bool sawInfo = false;
    bool sawWarning = false;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = priority.match(line);
        QVERIFY2(match.hasMatch() && kLogLine.match(match.captured(2)).hasMatch(), qPrintable(line));
        // Fields count from 0: date, time, then the level.
        const QString level = match.captured(2).section(u' ', 2, 2);
        // Info must carry 6 and warning 4, the syslog priorities. Any other level expects an empty
        // string and so fails, since the prefix always captures one digit.
        QCOMPARE(match.captured(1), level == u"info" ? QStringLiteral("6") : level == u"warning" ? QStringLiteral("4") : QString());
        sawInfo = sawInfo || level == u"info";
        sawWarning = sawWarning || level == u"warning";
    }
    // Without both kinds in the output, the loop would have proved only one of the two mappings.
    QVERIFY(sawInfo && sawWarning);
}

void tst_ServerLog::everyAddressServerShowsIpv4AndListenFailure()
{
    // Listening on every address, the server sees an IPv4 client as ::ffff:127.0.0.1:
    // the log shows the IPv4 address.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(server.start({QStringLiteral("--database"), dir.filePath(QStringLiteral("any.db")), QStringLiteral("--port"),
                           QStringLiteral("0"), QStringLiteral("--listen"), QStringLiteral("any"), QStringLiteral("--headless")}),
             server.describe().constData());
    Client client;
    QVERIFY(client.connectTo(server.port()));
    // The $ after the port keeps a longer number from matching: 4000 must not be found in 40001.
    const QRegularExpression accepted(QStringLiteral("info brontide\\.net: 接受连接 127\\.0\\.0\\.1:%1$").arg(client.localPort()),
                                      QRegularExpression::MultilineOption);
    QVERIFY2(server.waitFor([&] { return accepted.match(server.err()).hasMatch(); }), server.describe().constData());
    QVERIFY(!server.err().contains(QStringLiteral("::ffff:")));

    // A second server on the taken port says why in Chinese, through the log too.
    BrontideProcess second(QStringLiteral(BRONTIDE_PATH));
    // It has a database of its own, so the taken port is the only thing the two servers compete
    // for.
    QVERIFY(second.runToEnd({QStringLiteral("--database"), dir.filePath(QStringLiteral("other.db")), QStringLiteral("--port"),
                             QString::number(server.port()), QStringLiteral("--listen"), QStringLiteral("any"),
                             QStringLiteral("--headless")}));
    QCOMPARE(second.exitCode(), 1);
    const QString why = QStringLiteral("无法在 \\S+ 端口 %1 上监听：端口已被占用").arg(server.port());
    // The reason is expected twice on standard error: as a log line with time and level, and as
    // the program's plain message.
    for (const QString &line : {QStringLiteral("\\S+ \\S+ error brontide\\.net: ") + why, QStringLiteral("Brontide：") + why})
        QVERIFY2(QRegularExpression(QStringLiteral("^") + line, QRegularExpression::MultilineOption).match(second.err()).hasMatch(),
                 qPrintable(line + u'\n' + second.err()));
    client.close();
    QVERIFY(server.stop());
}

void tst_ServerLog::plainClientRefusedByTlsServerIsLogged()
{
    // Held by a pointer so that the certificates outlive the try block; the server needs their
    // files until the end of the test.
    std::unique_ptr<TestCertificates> certificates;
    try {
        certificates = std::make_unique<TestCertificates>();
    } catch (const AppError &error) {
        QFAIL(qPrintable(error.message()));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(server.start(serverArguments(dir.filePath(QStringLiteral("tls.db")))
                          + QStringList{QStringLiteral("--tls-cert"), certificates->serverCertificate(),
                                        QStringLiteral("--tls-key"), certificates->serverKey()}),
             server.describe().constData());
    Client plain;
    // The TCP connection itself succeeds; the refusal can come only once the server sees bytes
    // that are not TLS.
    QVERIFY(plain.connectTo(server.port()));
    QVERIFY(!ok(plain.hello())); // told to use TLS
    const QString peer = QStringLiteral("127\\.0\\.0\\.1:%1").arg(plain.localPort());
    const QRegularExpression refused(QStringLiteral("^\\S+ \\S+ warning brontide\\.net: 客户端 ") + peer
                                         + QStringLiteral("：未加密的连接被拒绝"),
                                     QRegularExpression::MultilineOption);
    QVERIFY2(server.waitFor([&] { return refused.match(server.err()).hasMatch(); }), server.describe().constData());
    QVERIFY(server.stop());
}

QTEST_GUILESS_MAIN(tst_ServerLog)
#include "tst_serverlog.moc"
