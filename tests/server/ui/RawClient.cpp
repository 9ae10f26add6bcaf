/*
 * Talks to a server over a loopback TCP socket, one question and one answer at a time. Opening the
 * connection sends a hello, and a call packs a method name and its arguments into a CBOR map; both
 * pass through request, which writes one frame and then waits for the next frame to come back.
 * Nothing ties an answer to its question except order, so a request must finish before the next
 * one starts. Incoming bytes gather in m_reader, so an answer may arrive in pieces.
 */
#include "RawClient.h"

#include "Protocol.h"

#include <QCborArray>
#include <QCborValue>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
// Runs the event loop until the socket has news or the time is up.
void waitForNews(QTcpSocket &socket, int timeoutMs)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    // The time left can be 0, or -1 for a deadline that does not expire. Clamped to 1 ms, the
    // timer still ends the loop and the caller looks at the socket again.
    timer.start(qMax(1, timeoutMs));
    loop.exec();
}
} // namespace

bool RawClient::open(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    QDeadlineTimer deadline(5000);
    while (m_socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (m_socket.state() == QAbstractSocket::UnconnectedState) {
            m_error = m_socket.errorString();
            return false;
        }
        waitForNews(m_socket, int(deadline.remainingTime()));
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        m_error = QStringLiteral("connect timed out");
        return false;
    }
    QCborMap hello;
    hello[QStringLiteral("op")] = QString(proto::op::Hello);
    hello[QStringLiteral("version")] = proto::kVersion;
    hello[QStringLiteral("progId")] = QString(proto::kProgId);
    hello[QStringLiteral("classId")] = QString(proto::kClassId);
    const std::optional<QCborMap> answer = request(hello);
    // A missing "ok" reads as false here, so an odd answer counts as a refusal.
    if (!answer || !answer->value(QStringLiteral("ok")).toBool()) {
        m_error = answer ? answer->value(QStringLiteral("error")).toString() : QStringLiteral("no answer to hello");
        return false;
    }
    return true;
}

std::optional<QCborMap> RawClient::request(const QCborMap &request)
{
    m_socket.write(encodeFrame(request.toCborValue().toCbor()));
    return nextAnswer(5000);
}

bool RawClient::call(const QString &method, const QVariantList &args)
{
    QCborMap map;
    map[QStringLiteral("op")] = QString(proto::op::Call);
    map[QStringLiteral("method")] = method;
    map[QStringLiteral("args")] = QCborArray::fromVariantList(args);
    const std::optional<QCborMap> answer = request(map);
    if (!answer) {
        m_error = QStringLiteral("no answer to %1").arg(method);
        return false;
    }
    if (!answer->value(QStringLiteral("ok")).toBool()) {
        m_error = answer->value(QStringLiteral("error")).toString();
        return false;
    }
    return true;
}

bool RawClient::waitForServerClose(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        waitForNews(m_socket, int(deadline.remainingTime()));
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

std::optional<QCborMap> RawClient::nextAnswer(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_reader.append(m_socket.readAll());
        // The reader is asked before the socket state is checked, so an answer that arrived just
        // ahead of a disconnect is still returned.
        if (std::optional<QByteArray> payload = m_reader.next())
            return QCborValue::fromCbor(*payload).toMap();
        if (m_socket.state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return std::nullopt;
        waitForNews(m_socket, int(deadline.remainingTime()));
    }
}
