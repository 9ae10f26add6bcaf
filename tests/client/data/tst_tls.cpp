// Encrypted links against real servers on 127.0.0.1 that hold certificates openssl
// made for this run: SocketConnection and quenby-cli verify the server by a CA file
// or a pinned fingerprint; an untrusted or misnamed certificate, a wrong pin, a plain
// client at an encrypted server and an encrypted client at a plain server all fail
// at once with a message that names the cause, and the servers go on serving. A full
// encrypted server tells encrypted and plain clients alike that it is full.
#include "ClientDataSet.h"
#include "ConnectionRefuser.h"
#include "ClientTls.h"
#include "Error.h"
#include "SalesSeed.h"
#include "ServerOptions.h"
#include "ServerThread.h"
#include "SocketConnection.h"
#include "TestCertificates.h"

#include <QElapsedTimer>
#include "BrontideProcess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Long enough that a failure which waits for it is plainly a hang, not a refusal.
constexpr int kClientTimeoutMs = 60000;

// An empty string leaves that way of verifying unused. Callers here fill in at most one of the
// two, and with neither the server is judged by the system's authorities. Encryption is switched
// on in each case, so a plain client is made by not calling setTls at all.
ClientTls tlsWith(const QString &caFile, const QString &fingerprint)
{
    ClientTls tls;
    tls.enabled = true;
    tls.caFile = caFile;
    tls.fingerprint = fingerprint;
    return tls;
}

// What arrives until the server closes the connection (30 s at most).
QByteArray receiveUntilClosed(QTcpSocket &socket)
{
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    // Waiting in slices of one second lets the state and the clock be looked at again, so a quiet
    // second is not taken for the end. Running out of the 30 s returns just as a close does, so
    // callers must check the socket's state afterwards to tell the two apart.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 30000) {
        if (socket.waitForReadyRead(1000))
            received += socket.readAll();
    }
    // The last bytes can arrive together with the close, which ends the loop before they are read;
    // this picks them up.
    return received + socket.readAll();
}
} // namespace

// Qt Test runs the slots in the order declared, initTestCase first and each _data function before
// its test. The servers are started once and shared, so a case must leave them serving for the
// next one; several cases end by checking just that.
class tst_Tls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverVerified_data();
    void serverVerified();
    void mismatchedEndsFailAtOnce_data();
    void mismatchedEndsFailAtOnce();
    void silentConnectionClosedAfterDeadline_data();
    void silentConnectionClosedAfterDeadline();
    void quenbyCliOverTls_data();
    void quenbyCliOverTls();
    void programStartsWithCertificateFiles_data();
    void programStartsWithCertificateFiles();
    void fullServerSaysSo_data();
    void fullServerSaysSo();
    void fewRefusalsAtOnce();

private:
    // What one run of the program left behind. The exit code and the texts mean something only
    // when finished is true, since runCli fills them in after a timeout as well.
    struct Outcome {
        bool finished = false;
        int exitCode = -1;
        QString out;
        QString err;
    };
    // quenby-cli logged in as the test operator at `address`.
    static Outcome runCli(const QString &address, const QStringList &arguments);
    // Fails the test unless a client trusting the authority can log in and fetch.
    void checkServesEncrypted(ServerThread &server);
    ServerThread &serverNamed(const QString &name);
    // Why the full server turned a new client away (empty: it did not).
    QString refusalFromFullServer(bool encrypted);

    // The servers' options take their file paths from here, so it is made before them. Being
    // declared first it is also destroyed last, and cleanupTestCase leaves it alone.
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<ServerThread> m_tlsServer;       // certificate for 127.0.0.1
    std::unique_ptr<ServerThread> m_otherNameServer; // certificate for another name
    std::unique_ptr<ServerThread> m_plainServer;
    std::unique_ptr<ServerThread> m_fullServer; // room for one connection, taken
    std::unique_ptr<SocketConnection> m_holder;  // the one inside the full server
};

// A failed check here keeps the test functions from running, so they may use the pointers below
// without testing them for null. The two requirements are checked before anything that depends on
// them is built.
void tst_Tls::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt's TLS backend is missing");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
             "openssl is not installed (scripts/install-deps.sh installs it)");
    m_certificates = std::make_unique<TestCertificates>();
    // Builds the function that sets a server's options. The inner lambda captures both paths by
    // value because it is returned and used after the parameters, which are only references, have
    // gone.
    const auto encrypted = [](const QString &certificate, const QString &key) {
        return [certificate, key](ServerOptions &options) {
            options.tlsCertificatePath = certificate;
            options.tlsKeyPath = key;
            // silentConnectionClosedAfterDeadline depends on this value: it has to stay well below
            // the 30 s that receiveUntilClosed waits, or a server that does close would look like
            // one that holds on.
            options.handshakeTimeoutMs = 2000;
        };
    };
    m_tlsServer = std::make_unique<ServerThread>(
        seed::salesData, encrypted(m_certificates->serverCertificate(), m_certificates->serverKey()));
    // The empty function means no sales data is put in, which is why serverVerified expects 0
    // goods from this server and seed::kGoods from the other.
    m_otherNameServer = std::make_unique<ServerThread>(
        std::function<void(Database &)>(),
        encrypted(m_certificates->otherNameCertificate(), m_certificates->otherNameKey()));
    m_plainServer = std::make_unique<ServerThread>(seed::salesData);
    m_fullServer = std::make_unique<ServerThread>(seed::salesData, [this](ServerOptions &options) {
        options.tlsCertificatePath = m_certificates->serverCertificate();
        options.tlsKeyPath = m_certificates->serverKey();
        // The limit of one appears again in the text fullServerSaysSo expects (1 个), so the two
        // have to change together.
        options.maxConnections = 1;
    });
    // This login takes the only place and must last for the whole run. Were the link to close, the
    // next client would be let in and refusalFromFullServer would return an empty string.
    m_holder = std::make_unique<SocketConnection>();
    m_holder->setTls(tlsWith(m_certificates->caFile(), QString()));
    m_fullServer->connectAndLogin(*m_holder);
}

void tst_Tls::cleanupTestCase()
{
    // The client goes before the server it is connected to. Resetting an empty pointer does
    // nothing, so this also works when initTestCase stopped half-way.
    m_holder.reset();
    m_fullServer.reset();
    m_tlsServer.reset();
    m_otherNameServer.reset();
    m_plainServer.reset();
}

// Data rows carry a name rather than a server. Any name other than the two tested here gives the
// encrypted server, so a misspelt name in a row would go unnoticed. The full server cannot be
// reached this way.
ServerThread &tst_Tls::serverNamed(const QString &name)
{
    return name == QLatin1StringView("othername") ? *m_otherNameServer
           : name == QLatin1StringView("plain")   ? *m_plainServer
                                                  : *m_tlsServer;
}

// A failed check in here is recorded as a failure of the running test but returns only from this
// helper; the caller carries on with its next line.
void tst_Tls::checkServesEncrypted(ServerThread &server)
{
    SocketConnection connection;
    connection.setTls(tlsWith(m_certificates->caFile(), QString()));
    connection.setTimeoutMs(kClientTimeoutMs);
    server.connectAndLogin(connection);
    QVERIFY(connection.connected());
    ClientDataSet customers;
    customers.setRemoteServer(&connection);
    customers.setProviderName(QStringLiteral("DataSetProviderkh"));
    customers.open();
    // Three customers come from seed::salesData, so this suits only servers started with that data
    // and with a certificate the authority signed for 127.0.0.1.
    QCOMPARE(customers.recordCount(), 3);
}

void tst_Tls::serverVerified_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("caFile");
    QTest::addColumn<QString>("fingerprint");
    QTest::addColumn<QString>("refusal"); // empty: the round trip works

    const TestCertificates &c = *m_certificates;
    const QString serverPin = TestCertificates::fingerprint(c.serverCertificate());
    QTest::newRow("CA file that signed the server's certificate") << "tls" << c.caFile() << QString() << QString();
    QTest::newRow("pinned fingerprint") << "tls" << QString() << serverPin << QString();
    // The same pin in another spelling: ab:1f would be given as AB1F. The client has to accept
    // both as equal.
    QTest::newRow("pinned fingerprint in capitals without colons")
        << "tls" << QString() << serverPin.toUpper().remove(u':') << QString();
    // Counterpart of the last row: the same server is refused there for its name when verified by
    // CA file, while a matching pin makes the name irrelevant.
    QTest::newRow("pin stands for itself, whatever the name")
        << "othername" << QString() << TestCertificates::fingerprint(c.otherNameCertificate()) << QString();
    QTest::newRow("pinned fingerprint of another certificate")
        << "tls" << QString() << TestCertificates::fingerprint(c.strangerCertificate())
        << QStringLiteral("服务器证书的指纹与设定的不符");
    // A readable certificate file that simply did not sign the server's, so the refusal comes from
    // the missing trust and not from a file that cannot be loaded.
    QTest::newRow("CA file of someone else") << "tls" << c.strangerCertificate() << QString()
                                             << QStringLiteral("服务器证书不受信任");
    QTest::newRow("the system's authorities only") << "tls" << QString() << QString()
                                                   << QStringLiteral("服务器证书不受信任");
    QTest::newRow("certificate for another name") << "othername" << c.caFile() << QString()
                                                  << QStringLiteral("证书中的名称与地址不符");
}

void tst_Tls::serverVerified()
{
    QFETCH(QString, server);
    QFETCH(QString, caFile);
    QFETCH(QString, fingerprint);
    QFETCH(QString, refusal);

    SocketConnection connection;
    connection.setTls(tlsWith(caFile, fingerprint));
    connection.setTimeoutMs(kClientTimeoutMs);
    // Each row passes through one of two ways: the round trip, allowed only when refusal is empty,
    // or the catch, allowed only when it is not. Only ConnectionRefused is caught, so an error of
    // any other type leaves the function instead of passing for the expected refusal.
    try {
        serverNamed(server).connectAndLogin(connection);
        QVERIFY2(refusal.isEmpty(), "the connection should have been refused");
        // The call writes its answer back into this list, so it needs a named variable: the empty
        // string put in must have become a non-empty one afterwards.
        QVariantList args{QString()};
        QCOMPARE(connection.call(QStringLiteral("GetSysTime"), args).toBool(), true);
        QVERIFY(!args.first().toString().isEmpty());
        ClientDataSet goods;
        goods.setRemoteServer(&connection);
        goods.setProviderName(QStringLiteral("DataSetProviderch"));
        goods.open();
        QCOMPARE(goods.recordCount(), server == QLatin1StringView("tls") ? seed::kGoods : 0);
    } catch (const ConnectionRefused &e) {
        QVERIFY2(!refusal.isEmpty(), qPrintable(e.message()));
        // Both parts matter: the beginning tells the user which address failed, the rest must give
        // the cause this row is about.
        QVERIFY2(e.message().startsWith(QStringLiteral("无法与服务器 127.0.0.1:")) && e.message().contains(refusal),
                 qPrintable(e.message()));
        QVERIFY(!connection.connected());
    }
    // A refused client must not have harmed the server. The encrypted server is asked even when
    // the other-name one did the refusing, because checkServesEncrypted verifies by CA file and
    // counts customers, and the other-name server would fail on both.
    if (!refusal.isEmpty())
        checkServesEncrypted(serverNamed(QStringLiteral("tls")));
}

void tst_Tls::mismatchedEndsFailAtOnce_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("clientEncrypts");
    QTest::addColumn<QString>("message");

    QTest::newRow("plain client at an encrypted server")
        << "tls" << false << QStringLiteral("此服务器只接受加密连接（TLS），请在客户端启用加密后重试");
    QTest::newRow("encrypted client at a plain server")
        << "plain" << true << QStringLiteral("服务器没有以 TLS 应答");
}

void tst_Tls::mismatchedEndsFailAtOnce()
{
    QFETCH(QString, server);
    QFETCH(bool, clientEncrypts);
    QFETCH(QString, message);

    ServerThread &target = serverNamed(server);
    SocketConnection connection;
    if (clientEncrypts)
        connection.setTls(tlsWith(m_certificates->caFile(), QString()));
    connection.setTimeoutMs(kClientTimeoutMs);
    connection.setAddress(target.address());
    QElapsedTimer clock;
    clock.start();
    try {
        // Only open is called, with no login after it, so the refusal has to come from setting up
        // the connection itself.
        connection.open();
        QFAIL("the connection was accepted");
    } catch (const ConnectionRefused &e) {
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
    }
    // Refused, not timed out.
    QVERIFY2(clock.elapsed() < kClientTimeoutMs / 2, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!connection.connected());

    // The server goes on serving clients that speak its way.
    if (clientEncrypts) {
        // The flag describes the client that was turned away: when that one encrypted, the target
        // is the plain server, and a client without TLS is the one that must get in.
        SocketConnection plain;
        target.connectAndLogin(plain);
        QVERIFY(plain.connected());
    } else {
        checkServesEncrypted(target);
    }
}

void tst_Tls::silentConnectionClosedAfterDeadline_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("answer"); // expected in the bytes received before the close
    QTest::newRow("sends nothing") << QByteArray() << QStringLiteral("连接后未及时握手");
    // A handshake record's first bytes, then nothing: no plain answer can be given.
    QTest::newRow("starts a handshake and stalls") << QByteArray("\x16\x03\x01", 3) << QString();
}

void tst_Tls::silentConnectionClosedAfterDeadline()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, answer);
    // Closed after the deadline (2 s here), not held.
    QTcpSocket silent;
    // A bare socket is used because SocketConnection would start talking by itself, and here the
    // server must be left waiting.
    silent.connectToHost(QStringLiteral("127.0.0.1"), m_tlsServer->port());
    QVERIFY(silent.waitForConnected(10000));
    if (!sent.isEmpty()) {
        silent.write(sent);
        QVERIFY(silent.waitForBytesWritten(10000));
    }
    const QByteArray received = receiveUntilClosed(silent);
    // Proves that the server closed the connection and that receiveUntilClosed did not merely run
    // out of time.
    QCOMPARE(silent.state(), QAbstractSocket::UnconnectedState);
    // The empty case is compared exactly: every text contains the empty string, so the check with
    // contains would pass whatever the server had sent.
    if (answer.isEmpty())
        QCOMPARE(received, QByteArray());
    else
        QVERIFY2(QString::fromUtf8(received).contains(answer), received.toHex().constData());
    checkServesEncrypted(*m_tlsServer);
}

void tst_Tls::quenbyCliOverTls_data()
{
    QTest::addColumn<QStringList>("tlsOptions");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected"); // on standard output when 0, else on standard error

    // The expected text is the header line and the one row asked for, each ended by CR LF. K01 has
    // no address, hence the comma at the end of its line.
    QTest::newRow("--tls-ca") << QStringList{QStringLiteral("--tls-ca"), m_certificates->caFile()} << 0
                              << QStringLiteral("khid,khname,tel,address\r\nK01,华联超市,010-1,\r\n");
    QTest::newRow("--tls-fingerprint")
        << QStringList{QStringLiteral("--tls-fingerprint"), TestCertificates::fingerprint(m_certificates->serverCertificate())}
        << 0 << QStringLiteral("khid,khname,tel,address\r\nK01,华联超市,010-1,\r\n");
    QTest::newRow("--tls trusts only the system's authorities") << QStringList{QStringLiteral("--tls")} << 1
                                                                << QStringLiteral("服务器证书不受信任");
    QTest::newRow("plain") << QStringList{} << 1 << QStringLiteral("此服务器只接受加密连接");
}

tst_Tls::Outcome tst_Tls::runCli(const QString &address, const QStringList &arguments)
{
    QProcess cli;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment and not among the arguments. It is added to a copy
    // of the system's environment, so this test process is left unchanged.
    environment.insert(QStringLiteral("QUENBY_PASSWORD"), ServerThread::kPassword);
    cli.setProcessEnvironment(environment);
    // The given arguments follow the server and user options, so callers put TLS options first and
    // the command with its own arguments after them.
    cli.start(QStringLiteral(QUENBY_CLI_PATH),
              QStringList{QStringLiteral("--server"), address, QStringLiteral("--user"), ServerThread::kOperator} + arguments);
    Outcome outcome;
    outcome.finished = cli.waitForFinished(60000);
    if (!outcome.finished)
        cli.kill();
    outcome.exitCode = cli.exitCode();
    outcome.out = QString::fromUtf8(cli.readAllStandardOutput());
    outcome.err = QString::fromUtf8(cli.readAllStandardError());
    return outcome;
}

void tst_Tls::quenbyCliOverTls()
{
    QFETCH(QStringList, tlsOptions);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);

    const Outcome cli = runCli(m_tlsServer->address(),
                               tlsOptions + QStringList{QStringLiteral("fetch"), QStringLiteral("DataSetProviderkh"),
                                                        QStringLiteral("select khid,khname,tel,address from kh where khid='K01'")});
    QVERIFY(cli.finished);
    QVERIFY2(cli.exitCode == exitCode, qPrintable(cli.out + cli.err));
    if (exitCode == 0) {
        QCOMPARE(cli.out, expected);
        // A successful run must also keep standard error empty, so a stray warning fails the row.
        QCOMPARE(cli.err, QString());
    } else {
        QVERIFY2(cli.err.contains(expected), qPrintable(cli.err));
    }
}

void tst_Tls::programStartsWithCertificateFiles_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("refusal"); // empty: it serves encrypted clients
    QTest::addColumn<QString>("named");   // the file the refusal names

    const TestCertificates &c = *m_certificates;
    const QString missing = c.path(QStringLiteral("missing.key"));
    QTest::newRow("certificate and key") << c.serverCertificate() << c.serverKey() << QString() << QString();
    QTest::newRow("key file missing") << c.serverCertificate() << missing << QStringLiteral("无法读取 TLS 私钥文件") << missing;
    // The file exists and can be read but holds the wrong thing, so the message differs from that
    // for a missing file. The next row swaps the roles and gives the key as certificate.
    QTest::newRow("key file holds a certificate") << c.serverCertificate() << c.serverCertificate()
                                                  << QStringLiteral("不是未加密的 PEM 格式 RSA 或 EC 私钥")
                                                  << c.serverCertificate();
    QTest::newRow("certificate file holds a key") << c.serverKey() << c.serverKey()
                                                  << QStringLiteral("无法读取 TLS 证书文件") << c.serverKey();
}

void tst_Tls::programStartsWithCertificateFiles()
{
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    QFETCH(QString, refusal);
    QFETCH(QString, named);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString database = dir.filePath(QStringLiteral("sale.db"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRONTIDE_PASSWORD"), ServerThread::kPassword);
    // The first run only adds the operator to a new database in this row's own directory, and it
    // must end with 0 before the serving run uses the same file. Without it the clients below
    // could not log in.
    BrontideProcess add(QStringLiteral(BRONTIDE_PATH));
    add.setEnvironment(environment);
    QVERIFY2(add.runToEnd({QStringLiteral("--database"), database, QStringLiteral("--add-operator"), ServerThread::kOperator})
                 && add.exitCode() == 0,
             add.describe().constData());

    // Only the run that adds the operator gets the password; the serving run has to start without
    // it.
    environment.remove(QStringLiteral("BRONTIDE_PASSWORD"));
    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    server.setEnvironment(environment);
    // Port 0 lets the system pick a free port, so runs do not collide. The real number is read
    // from server.port() once start has succeeded.
    const bool serving = server.start({QStringLiteral("--database"), database, QStringLiteral("--port"), QStringLiteral("0"),
                                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--headless"),
                                       QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key});
    if (!refusal.isEmpty()) {
        // Refusing means that the process has ended, not just that it is not ready; only then does
        // the exit code checked next say anything.
        QVERIFY2(!serving && !server.running(), server.describe().constData());
        const QString err = server.err();
        QVERIFY2(server.exitCode() == 1 && err.contains(refusal) && err.contains(named), qPrintable(err));
        return;
    }
    QVERIFY2(serving, server.describe().constData());
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(server.port());
    const Outcome secure = runCli(address, {QStringLiteral("--tls-ca"), m_certificates->caFile(), QStringLiteral("call"),
                                            QStringLiteral("GetSysTime"), QString()});
    const Outcome plain = runCli(address, {QStringLiteral("call"), QStringLiteral("GetSysTime"), QString()});
    // Both clients have run by now, but their results are judged after the stop, so an orderly
    // stop is checked even when one of them failed.
    QVERIFY(server.stop());
    QVERIFY2(secure.exitCode == 0 && secure.out.startsWith(QStringLiteral("result: true\n")), qPrintable(secure.out + secure.err));
    QVERIFY2(plain.exitCode == 1 && plain.err.contains(QStringLiteral("此服务器只接受加密连接")), qPrintable(plain.err));
}

void tst_Tls::fullServerSaysSo_data()
{
    QTest::addColumn<QString>("client");
    QTest::newRow("encrypted client") << "tls";
    QTest::newRow("plain client") << "plain";
    QTest::newRow("quenby-cli over TLS") << "cli";
}

void tst_Tls::fullServerSaysSo()
{
    QFETCH(QString, client);
    const QString full = QStringLiteral("服务器连接数已达上限（1 个），请稍后再试");
    QElapsedTimer clock;
    clock.start();
    if (client == QLatin1StringView("cli")) {
        const Outcome cli = runCli(m_fullServer->address(), {QStringLiteral("--tls-ca"), m_certificates->caFile(),
                                                             QStringLiteral("call"), QStringLiteral("GetSysTime"), QString()});
        QVERIFY(cli.finished);
        QVERIFY2(cli.exitCode == 1 && cli.err.contains(full), qPrintable(cli.out + cli.err));
    } else {
        // An empty result, meaning the client was let in, fails the check below because it
        // contains neither text.
        const QString refusal = refusalFromFullServer(client == QLatin1StringView("tls"));
        QVERIFY2(refusal.contains(QStringLiteral("拒绝了连接")) && refusal.contains(full), qPrintable(refusal));
    }
    // Refused, not timed out.
    QVERIFY2(clock.elapsed() < kClientTimeoutMs / 2, qPrintable(QString::number(clock.elapsed())));

    // The one inside is served as before.
    ClientDataSet customers;
    // The data set is only lent the connection; m_holder keeps owning it, and the place in the
    // server stays taken when the data set goes.
    customers.setRemoteServer(m_holder.get());
    customers.setProviderName(QStringLiteral("DataSetProviderkh"));
    customers.open();
    QCOMPARE(customers.recordCount(), 3);
}

void tst_Tls::fewRefusalsAtOnce()
{
    // Connections that start a handshake and stall take every place the refuser has
    // until its deadline (3 s)...
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // The sockets are kept in the vector because destroying one would close its connection and
    // free the place it is meant to block. Each write is waited for, so the bytes are really out
    // before the next client comes.
    for (int i = 0; i < ConnectionRefuser::kMaxAtOnce; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), m_fullServer->port());
        QVERIFY(socket->waitForConnected(10000));
        socket->write(QByteArray("\x16\x03\x01", 3));
        QVERIFY(socket->waitForBytesWritten(10000));
        stalled.push_back(std::move(socket));
    }
    // ...so the next encrypted client is turned away in plain words, which it cannot
    // read (it reports no TLS answer, or a close during the handshake when the close
    // overtakes its hello): the refusal stayed bounded.
    const QString beyond = refusalFromFullServer(true);
    QVERIFY2(beyond.contains(QStringLiteral("建立加密连接：")) && !beyond.contains(QStringLiteral("连接数已达上限")),
             qPrintable(beyond));
    // The stalled ones are closed at the deadline with nothing said (no plain answer
    // fits inside a handshake), and their places come free again.
    for (const auto &socket : stalled) {
        // The deadlines run side by side, so waiting for the sockets one after another does not
        // add them up.
        QCOMPARE(receiveUntilClosed(*socket), QByteArray());
        QCOMPARE(socket->state(), QAbstractSocket::UnconnectedState);
    }
    // The places may come free slightly after the sockets see the close, so the question is
    // repeated. Each try is a new encrypted client, and one that is still turned away in plain
    // words just leads to the next try.
    QVERIFY(QTest::qWaitFor(
        [&] { return refusalFromFullServer(true).contains(QStringLiteral("服务器连接数已达上限")); }, 30000));
    // After all the refusals the connection that holds the only place must still be answered.
    QVERIFY(m_holder->call(QStringLiteral("GetSysTime"), QVariantList{QString()}).toBool());
}

// Opens a new connection without logging in and returns the text of the refusal. The connection is
// local, so it ends with the call and a try leaves nothing open behind it.
QString tst_Tls::refusalFromFullServer(bool encrypted)
{
    SocketConnection connection;
    if (encrypted)
        connection.setTls(tlsWith(m_certificates->caFile(), QString()));
    connection.setTimeoutMs(kClientTimeoutMs);
    connection.setAddress(m_fullServer->address());
    try {
        connection.open();
    } catch (const ConnectionRefused &e) {
        return e.message();
    }
    return {};
}

// Provides main with a QCoreApplication, which sockets and processes need, but without a GUI. The
// .moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_Tls)
#include "tst_tls.moc"
