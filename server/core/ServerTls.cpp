/*
 * Loads the certificate and key behind the server's TLS and handles raw descriptors before a
 * socket object owns them. serverTlsConfiguration checks that both files are readable, so that an
 * operator gets a precise cause, then parses them and throws AppError at the first failure.
 * Session uses the other two on a fresh descriptor: peekFirstByte tells TLS from plain clients,
 * and refuseConnection answers and closes. Both use non-blocking socket calls, so neither waits
 * for a client.
 */
#include "ServerTls.h"
#include "Error.h"

#include "Answers.h"
#include "Frame.h"

#include <QFile>
#include <QSslKey>

#include <QFileInfo>

#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QString userName(uid_t uid)
{
    // getpwuid may reuse its buffer on the next call, so the name is copied out at once; a uid
    // without an account shows as its number.
    const passwd *entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

// Why the server cannot read a file it was given, as "无法读取 <what> <path>：<cause>",
// naming the user whose permission is missing and the file's owner; empty when it can.
QString unreadable(const QString &what, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), R_OK) == 0)
        return {};
    // Saved first, because the Qt and system calls below may overwrite errno.
    const int error = errno;
    const QString shown = QFileInfo(path).absoluteFilePath();
    const QString start = QStringLiteral("无法读取 %1 %2：").arg(what, shown);
    if (error == ENOENT)
        return start + QStringLiteral("文件不存在");
    struct stat file = {};
    // The ownership advice needs both a permission error and a working stat; when a directory on
    // the way bars the user, stat fails too and the plain system text is shown.
    if (error != EACCES || ::stat(name.constData(), &file) != 0)
        return start + QString::fromLocal8Bit(strerror(error));
    const QString user = userName(::geteuid());
    const group *owningGroup = ::getgrgid(file.st_gid);
    // The mask drops the file type bits, so mode 0100640 is shown as 640.
    return start
        + QStringLiteral("服务器以用户“%1”运行，这个用户没有读取它的权限（文件属于 %2:%3，权限 %4）；"
                         "请把它交给这个用户：chown %1: %5（并保持 chmod 600）")
              .arg(user, userName(file.st_uid),
                   owningGroup ? QString::fromLocal8Bit(owningGroup->gr_name) : QString::number(file.st_gid))
              .arg(file.st_mode & 07777, 3, 8, QLatin1Char('0'))
              .arg(shown);
}
} // namespace

QSslConfiguration serverTlsConfiguration(const QString &certificatePath, const QString &keyPath)
{
    if (const QString reason = unreadable(QStringLiteral("TLS 证书文件"), certificatePath); !reason.isEmpty())
        throw AppError(reason);
    if (const QString reason = unreadable(QStringLiteral("TLS 私钥文件"), keyPath); !reason.isEmpty())
        throw AppError(reason);
    // fromPath reports no cause, just an empty list, which after the check above means that no PEM
    // certificate was found.
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificatePath, QSsl::Pem);
    if (chain.isEmpty())
        throw AppError(QStringLiteral("无法读取 TLS 证书文件 %1：其中没有 PEM 格式的证书").arg(certificatePath));
    QFile keyFile(keyPath);
    if (!keyFile.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法读取 TLS 私钥文件 %1").arg(keyPath));
    const QByteArray pem = keyFile.readAll();
    // Parsing with the wrong algorithm gives a null key, so RSA is tried first, then EC.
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

// Takes over the descriptor: it is closed on return, and the caller must not use or close it
// again.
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
    // errno counts only when n is negative; n == 0 is an orderly close and falls through to
    // Closed.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return FirstByte::NotYet;
    if (n <= 0)
        return FirstByte::Closed;
    return startsTlsHandshake(first) ? FirstByte::Tls : FirstByte::Plain;
}
