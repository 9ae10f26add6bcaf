#include "ServerTls.h"
#include "Error.h"

#include "Answers.h"
#include "Frame.h"

#include <QFile>
#include <QSslKey>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

QSslConfiguration serverTlsConfiguration(const QString &certificatePath, const QString &keyPath)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty())
        throw AppError(QStringLiteral("无法读取 TLS 证书文件 %1").arg(certificatePath));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取 TLS 私钥文件 %1：%2").arg(keyPath, keyFile.errorString()));
    const QByteArray pem = keyFile.readAll();
    QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
    if (key.isNull())
        throw AppError(QStringLiteral("TLS 私钥文件 %1 不是未加密的 PEM 格式 RSA 或 EC 私钥").arg(keyPath));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(key);
    // Clients prove themselves by logging in, not by certificates.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    return config;
}

void refuseConnection(qintptr descriptor, const QString &message)
{
    const QByteArray frame = encodeFrame(errorPayload(message));
    // A fresh socket's send buffer takes a small frame whole; never wait for it.
    [[maybe_unused]] const ssize_t sent = ::send(int(descriptor), frame.constData(), size_t(frame.size()),
                                                 MSG_DONTWAIT | MSG_NOSIGNAL);
    // Unread input would turn the close into a reset that may overtake the answer.
    char discard[4096];
    while (::recv(int(descriptor), discard, sizeof discard, MSG_DONTWAIT) > 0) {
    }
    ::shutdown(int(descriptor), SHUT_WR);
    ::close(int(descriptor));
}

FirstByte peekFirstByte(qintptr descriptor)
{
    unsigned char first = 0;
    const ssize_t n = ::recv(int(descriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return FirstByte::NotYet;
    if (n <= 0)
        return FirstByte::Closed;
    return startsTlsHandshake(first) ? FirstByte::Tls : FirstByte::Plain;
}
