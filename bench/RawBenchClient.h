#pragma once
// A blocking client for the server benchmarks that need many connections or a source
// address of their own: frames by hand over a QTcpSocket (or a QSslSocket for an
// encrypted server), no event loop needed, usable on any thread (one client per thread).
#include "Answers.h"
#include "Frame.h"
#include "Protocol.h"
#include "Requests.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslSocket>
#include <QTcpSocket>
#include <memory>
#include <optional>

namespace rawbench {

class Client {
public:
    // Connects to 127.0.0.1:port, from `source` when given (any 127.x.y.z address
    // stands for another machine on loopback). connected() says whether it worked.
    explicit Client(quint16 port, const QHostAddress &source = {}, int timeoutMs = 30000)
        : m_socket(std::make_unique<QTcpSocket>()), m_reader(kMaxAnswerFrameBytes), m_timeoutMs(timeoutMs)
    {
        if (!source.isNull())
            m_socket->bind(source);
        m_socket->connectToHost(QHostAddress::LocalHost, port);
        m_connected = m_socket->waitForConnected(timeoutMs);
    }

    // Encrypted: the server must present the certificate with this SHA-256 digest (a
    // benchmark's own self-signed one, so the pin stands in for a chain).
    static std::unique_ptr<Client> encrypted(quint16 port, const QByteArray &pinnedSha256, int timeoutMs = 30000)
    {
        auto client = std::unique_ptr<Client>(new Client(timeoutMs));
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::QueryPeer);
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        client->m_connected = socket->waitForEncrypted(timeoutMs) &&
                              socket->peerCertificate().digest(QCryptographicHash::Sha256) == pinnedSha256;
        client->m_socket = std::move(socket);
        return client;
    }

    bool connected() const { return m_connected; }

    // Sends one request and waits for its (first) answer; nothing when the link ends
    // or the time is up.
    std::optional<QCborMap> request(const QByteArray &payload)
    {
        m_socket->write(encodeFrame(payload));
        if (!m_socket->waitForBytesWritten(m_timeoutMs) && m_socket->bytesToWrite() > 0)
            return std::nullopt;
        return next();
    }

    std::optional<QCborMap> next()
    {
        for (;;) {
            if (std::optional<QByteArray> payload = m_reader.next())
                return QCborValue::fromCbor(*payload).toMap();
            if (m_socket->state() != QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0)
                return std::nullopt;
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(m_timeoutMs))
                return std::nullopt;
            m_reader.append(m_socket->readAll());
        }
    }

    bool hello() { return isOkAnswer(helloAnswer()); }

    // The hello answer: ok, or the server's refusal (connection cap, handshake deadline).
    std::optional<QCborMap> helloAnswer()
    {
        return request(requests::hello(proto::kProgId, proto::kClassId, proto::kVersion));
    }

    // The Login answer: ok, or the server's error text.
    std::optional<QCborMap> login(const QString &name, const QString &password)
    {
        return request(requests::call(QStringLiteral("Login"), {name, password}));
    }

    // Every row of a fetch (continuation frames followed); -1 on an error answer.
    qint64 fetchCount(const QString &provider, const QString &commandText)
    {
        std::optional<QCborMap> answer = request(requests::getRecords(provider, commandText, {}));
        qint64 rows = 0;
        while (answer) {
            if (answer->contains(QLatin1StringView("ok")) && !answer->value(QLatin1StringView("ok")).toBool())
                return -1;
            rows += answer->value(QLatin1StringView("rows")).toArray().size();
            if (!answer->value(QLatin1StringView("more")).toBool())
                return rows;
            answer = next();
        }
        return -1;
    }

private:
    explicit Client(int timeoutMs) : m_reader(kMaxAnswerFrameBytes), m_timeoutMs(timeoutMs) {}

    static bool isOkAnswer(const std::optional<QCborMap> &answer)
    {
        return answer && answer->value(QLatin1StringView("ok")).toBool();
    }

    std::unique_ptr<QTcpSocket> m_socket;
    FrameReader m_reader;
    int m_timeoutMs;
    bool m_connected = false;
};

inline bool isOk(const std::optional<QCborMap> &answer)
{
    return answer && answer->value(QLatin1StringView("ok")).toBool();
}

inline QString errorOf(const std::optional<QCborMap> &answer)
{
    return answer ? answer->value(QLatin1StringView("error")).toString() : QStringLiteral("（连接中断）");
}

} // namespace rawbench
