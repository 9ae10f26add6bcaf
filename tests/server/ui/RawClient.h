#pragma once
// A bare protocol client for the console tests: frames and CBOR by hand over a
// QTcpSocket. Every wait runs the event loop, because the server's connection
// threads need the main thread for AddUser and DelUser.
#include "Frame.h"

#include <QCborMap>
#include <QString>
#include <QTcpSocket>
#include <QVariantList>
#include <optional>

class RawClient {
public:
    // Connects and does the handshake; false (with error()) when either fails.
    bool open(quint16 port);
    // One request, one answer; nothing when the connection ended or timed out.
    std::optional<QCborMap> request(const QCborMap &request);
    // A by-name call; true when the server answered "ok".
    bool call(const QString &method, const QVariantList &args);
    // Waits until the server has closed the connection (EOF).
    bool waitForServerClose(int timeoutMs = 5000);
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString error() const { return m_error; }

private:
    std::optional<QCborMap> nextAnswer(int timeoutMs);

    QTcpSocket m_socket;
    FrameReader m_reader;
    QString m_error;
};
