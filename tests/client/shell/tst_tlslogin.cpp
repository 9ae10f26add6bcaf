// Quenby's login over an encrypted link: the TLS options of the program's command
// line reach the login dialog's connection; a trusted or pinned server lets the
// operator in, an untrusted one or a plain link is turned down with its cause shown,
// and so is a full server.
#include "ApplicationEnd.h"
#include "ClientTls.h"
#include "Dialogs.h"
#include "OptionParser.h"
#include "ServerOptions.h"
#include "ServerThread.h"
#include "ShellTestKit.h"
#include "SocketConnection.h"
#include "TFrmlogin.h"
#include "TMainForm.h"
#include "TestCertificates.h"

#include <QPushButton>
#include <QTest>

// The tests share one TLS server, and the process-wide TLS default carries each test's settings.
// That default has to be set before the shell forms are created, because the main form's
// connection is expected to hold it from then on.
class TestTlsLogin : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void loginThroughCommandLineOptions_data();
    void loginThroughCommandLineOptions();
    void fullServerShown();

private:
    ShellTestKit m_kit;
    // Created before the server and kept for the whole run: both server set-ups, the data rows and
    // the full-server test read their file paths from it.
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<ServerThread> m_server;
};

void TestTlsLogin::initTestCase()
{
    m_certificates = std::make_unique<TestCertificates>();
    m_server = ShellTestKit::startServer([this](ServerOptions &options) {
        options.tlsCertificatePath = m_certificates->serverCertificate();
        options.tlsKeyPath = m_certificates->serverKey();
    });
}

// Runs after each data row as well. An operator who got in is removed from the server by DelUser,
// since the rows that succeed expect exactly one entry in the server's list. This needs the main
// form's connection and identity, so the forms go afterwards, and the TLS default is then put back
// for the next row.
void TestTlsLogin::cleanup()
{
    if (MainForm && MainForm->SocketConnection1->connected() && !MainForm->operatorName().isEmpty()) {
        const ClientIdentity &id = MainForm->identity;
        MainForm->SocketConnection1->call(QStringLiteral("DelUser"),
                                          QVariantList{id.host, id.ip, id.useralias, id.conntime});
    }
    ShellTestKit::destroyShellForms();
    SocketConnection::setDefaultTls(ClientTls());
}

void TestTlsLogin::cleanupTestCase()
{
    m_server.reset();
}

// Qt Test calls this after initTestCase(), so the certificate paths already exist. The CA file is
// passed as a separate argument and the fingerprint after an equals sign, so both spellings go
// through the parser.
void TestTlsLogin::loginThroughCommandLineOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refusal"); // empty: the operator gets in

    QTest::newRow("--tls-ca") << QStringList{QStringLiteral("--tls-ca"), m_certificates->caFile()} << QString();
    QTest::newRow("--tls-fingerprint")
        << QStringList{QStringLiteral("--tls-fingerprint=") + TestCertificates::fingerprint(m_certificates->serverCertificate())}
        << QString();
    // Turns encryption on without naming a CA file or a fingerprint, so the test's own certificate
    // has nothing to vouch for it.
    QTest::newRow("--tls with the system's authorities") << QStringList{QStringLiteral("--tls")}
                                                         << QStringLiteral("服务器证书不受信任");
    QTest::newRow("no option: plain TCP") << QStringList{} << QStringLiteral("此服务器只接受加密连接（TLS）");
}

void TestTlsLogin::loginThroughCommandLineOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, refusal);

    // As the program reads its command line before the start-up windows exist.
    OptionParser parser(QStringLiteral("Quenby"), QStringLiteral("Quenby [选项]"), QString());
    ClientTls tls;
    addClientTlsOptions(parser, tls);
    QVERIFY(!parser.parse(arguments));
    SocketConnection::setDefaultTls(tls);

    m_kit.resetEnding();
    Dialogs::Recorder recorder;
    ShellTestKit::createShellForms();
    // An empty argument list must leave TLS off, and each of the other rows must have turned it on
    // by the option it names.
    QCOMPARE(MainForm->SocketConnection1->tls().enabled, !arguments.isEmpty());

    const QString address = m_server->address();
    const QString name = ServerThread::kOperator;
    QVERIFY(ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        ShellTestKit::connectAndFill(dialog, address, name, ServerThread::kPassword);
        // In the refused rows connecting alone must bring up the message, so the button is pressed
        // just where a login is expected to follow.
        if (refusal.isEmpty())
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    }));
    QVERIFY(!recorder.shown().isEmpty());
    const QString first = recorder.shown().first().text;
    if (refusal.isEmpty()) {
        // Getting in also shows a message, the request to pick a user. Finding it first proves
        // that no error was shown ahead of it.
        QCOMPARE(first, QStringLiteral("请选择用户名"));
        QVERIFY(!ApplicationEnd::ending());
        QCOMPARE(MainForm->operatorName(), name);
        QCOMPARE(m_server->entries().size(), 1);
    } else {
        // The message has to name both the cause and the server's address.
        QVERIFY2(first.contains(refusal), qPrintable(first));
        QVERIFY2(first.contains(address), qPrintable(first));
        QVERIFY(ApplicationEnd::ending());
        QVERIFY(MainForm->operatorName().isEmpty());
    }
}

// Uses a server of its own with room for one connection. The holder takes that place, so the
// dialog's connection is the second and must be turned down.
void TestTlsLogin::fullServerShown()
{
    const std::unique_ptr<ServerThread> full = ShellTestKit::startServer([this](ServerOptions &options) {
        options.tlsCertificatePath = m_certificates->serverCertificate();
        options.tlsKeyPath = m_certificates->serverKey();
        options.maxConnections = 1;
    });
    ClientTls tls;
    tls.enabled = true;
    tls.caFile = m_certificates->caFile();
    SocketConnection::setDefaultTls(tls);
    // Built after the default is set, because it gets no TLS settings of its own here.
    SocketConnection holder;
    full->connectAndLogin(holder);

    m_kit.resetEnding();
    Dialogs::Recorder recorder;
    ShellTestKit::createShellForms();
    const QString address = full->address();
    QVERIFY(ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        ShellTestKit::connectAndFill(dialog, address, ServerThread::kOperator, ServerThread::kPassword);
    }));
    QVERIFY(!recorder.shown().isEmpty());
    const QString first = recorder.shown().first().text;
    QVERIFY2(first.contains(QStringLiteral("服务器连接数已达上限（1 个），请稍后再试")) && first.contains(address),
             qPrintable(first));
    QVERIFY(ApplicationEnd::ending());
    // Turning the second client away must not disturb the first, whose connection still has to
    // answer a call.
    QVERIFY(holder.call(QStringLiteral("GetSysTime"), QVariantList{QString()}).toBool());
}

QTEST_MAIN(TestTlsLogin)
#include "tst_tlslogin.moc"
