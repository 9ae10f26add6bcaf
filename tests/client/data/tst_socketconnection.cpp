// The connection facing a peer that answers wrongly: a scripted peer on 127.0.0.1
// answers the handshake properly, then sends a malformed answer to the next request.
// Every case must end in a clear error, a closed link that later requests report as
// dropped, and a dataset that did not open on half an answer.
#include "ClientDataSet.h"
#include "Error.h"
#include "Frame.h"
#include "ServerThread.h"
#include "SocketConnection.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {
QLatin1StringView k(const char *name) { return QLatin1StringView(name); }
QByteArray frame(const QCborMap &map) { return encodeFrame(map.toCborValue().toCbor()); }

// Answers the n-th request frame with replies[n] (raw bytes, framed or not), then
// closes. Plain blocking sockets on a thread of its own: the connection under test
// blocks the test's thread while it waits.
class ScriptedPeer {
public:
    explicit ScriptedPeer(QList<QByteArray> replies) : m_replies(std::move(replies))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t size = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedPeer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    bool readExact(int fd, char *out, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::read(fd, out, size);
            if (n <= 0)
                return false;
            out += n;
            size -= size_t(n);
        }
        return true;
    }
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        for (const QByteArray &reply : std::as_const(m_replies)) {
            char header[4];
            if (!readExact(fd, header, 4))
                break;
            QByteArray request(qsizetype(frameLength(header, kDefaultMaxFrameBytes)), Qt::Uninitialized);
            if (!readExact(fd, request.data(), size_t(request.size())))
                break;
            if (::write(fd, reply.constData(), size_t(reply.size())) != reply.size())
                break;
        }
        ::shutdown(fd, SHUT_WR);
        char sink[256];
        while (::read(fd, sink, sizeof sink) > 0) {
        }
        ::close(fd);
    }

    QList<QByteArray> m_replies;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

QByteArray helloAnswer()
{
    return frame({{k("ok"), true}, {k("server"), QStringLiteral("Brontide")}, {k("version"), 1}});
}

const QCborArray kFields{QCborMap{{k("name"), QStringLiteral("khid")}, {k("type"), QStringLiteral("string")},
                                  {k("size"), 10}, {k("required"), true}}};
} // namespace

class TestSocketConnection : public QObject {
    Q_OBJECT
private slots:
    void lostLinkAfterLogin_data();
    void lostLinkAfterLogin();
    void malformedAnswerDropsTheLink_data();
    void malformedAnswerDropsTheLink();
    void goodAnswerAfterRowsBeforeFields();
};

void TestSocketConnection::malformedAnswerDropsTheLink_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected");
    const QString malformed = QStringLiteral("应答格式不正确");
    const QString dropped = QStringLiteral("连接已断开");
    QTest::newRow("length over the client's limit") << frameHeader(kMaxAnswerFrameBytes + 1) << malformed;
    QTest::newRow("zero length") << frameHeader(0) << malformed;
    QTest::newRow("frame abandoned half-way") << frameHeader(100) + QByteArray(10, '\xa1') << dropped;
    QTest::newRow("series abandoned after a frame")
        << frame({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{QCborArray{QStringLiteral("K1")}}},
                  {k("more"), true}})
        << dropped;
    QTest::newRow("row of the wrong type")
        << frame({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{QStringLiteral("K1")}}, {k("more"), false}})
        << malformed;
    QTest::newRow("cell of the wrong type")
        << frame({{k("ok"), true}, {k("fields"), kFields}, {k("rows"), QCborArray{QCborArray{QCborMap{}}}}, {k("more"), false}})
        << malformed;
    QTest::newRow("rows and never fields")
        << frame({{k("ok"), true}, {k("rows"), QCborArray{QCborArray{QStringLiteral("K1")}}}, {k("more"), false}})
        << malformed;
    QTest::newRow("not CBOR") << encodeFrame(QByteArray("\xff\xff\xff", 3)) << malformed;
}

void TestSocketConnection::malformedAnswerDropsTheLink()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);
    ScriptedPeer peer({helloAnswer(), answer});
    SocketConnection link;
    link.setAddress(QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    link.setTimeoutMs(5000);
    ClientDataSet customers;
    customers.setRemoteServer(&link);
    customers.setProviderName(QStringLiteral("DataSetProviderkh"));
    QString message;
    try {
        customers.open();
    } catch (const AppError &e) {
        message = e.message();
    }
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(!customers.active());
    QVERIFY(!link.connected());
    // The next request does not quietly open a new, unauthenticated session.
    QString next;
    try {
        link.call(QStringLiteral("GetSysTime"), QVariantList{QString()});
    } catch (const AppError &e) {
        next = e.message();
    }
    QVERIFY2(next.contains(QStringLiteral("连接已断开")), qPrintable(next));
}

void TestSocketConnection::lostLinkAfterLogin_data()
{
    QTest::addColumn<QString>("renewal");  // "login", "give up"
    QTest::addColumn<QString>("expected"); // the request's error; empty: it went through
    QTest::addColumn<int>("renewals");     // how often the renewal ran for two requests
    QTest::newRow("renewal logs in again") << "login" << QString() << 1;
    QTest::newRow("renewal given up") << "give up" << QStringLiteral("不登录") << 2;
}

void TestSocketConnection::lostLinkAfterLogin()
{
    // A server restarted while the client was idle: the old link is closed, and the
    // first request after it must not go out over a session that is not logged in.
    QFETCH(QString, renewal);
    QFETCH(QString, expected);
    QFETCH(int, renewals);
    ServerThread server;
    SocketConnection link;
    server.connectAndLogin(link);
    int ran = 0;
    link.setLoginRenewal([&] {
        ++ran;
        if (renewal == u"give up")
            throw AppError(QStringLiteral("不登录"));
        link.call(QStringLiteral("Login"), QVariantList{ServerThread::kOperator, ServerThread::kPassword});
    });
    server.restart();
    for (int request = 0; request < 2; ++request) {
        QString message;
        try {
            // A request only a logged-in session may make.
            link.execute(QStringLiteral("DataSetProviderhz"), QStringLiteral("update kh set tel = '1' where khid = 'none'"), {});
        } catch (const AppError &e) {
            message = e.message();
        }
        if (expected.isEmpty())
            QVERIFY2(message.isEmpty(), qPrintable(message));
        else
            QVERIFY2(message.contains(expected), qPrintable(message));
    }
    QCOMPARE(ran, renewals);
}

void TestSocketConnection::goodAnswerAfterRowsBeforeFields()
{
    // Keys in an unusual order are still a valid answer: every row lands once, in order.
    const QCborArray rows{QCborArray{QStringLiteral("K1")}, QCborArray{QStringLiteral("K2")}};
    // The continuation frame travels in the same reply as the first.
    ScriptedPeer twoFrames({helloAnswer(),
                            frame({{k("rows"), rows}, {k("more"), true}, {k("fields"), kFields}, {k("ok"), true}})
                                + frame({{k("rows"), QCborArray{QCborArray{QStringLiteral("K3")}}}, {k("more"), false}})});
    SocketConnection link;
    link.setAddress(QStringLiteral("127.0.0.1:%1").arg(twoFrames.port()));
    link.setTimeoutMs(5000);
    ClientDataSet customers;
    customers.setRemoteServer(&link);
    customers.setProviderName(QStringLiteral("DataSetProviderkh"));
    customers.open();
    QCOMPARE(customers.recordCount(), 3);
    QStringList keys;
    for (customers.first(); !customers.eof(); customers.next())
        keys << customers.fieldByName(QStringLiteral("khid"))->asString();
    QCOMPARE(keys, (QStringList{QStringLiteral("K1"), QStringLiteral("K2"), QStringLiteral("K3")}));
    QVERIFY(link.connected());
}

QTEST_GUILESS_MAIN(TestSocketConnection)
#include "tst_socketconnection.moc"
