/*
 * Turns the user's TLS options into a socket configuration, and turns TLS and socket errors into
 * messages a user can read. The command line fills a ClientTls, configureClientTls applies it
 * before the handshake, and checkPinnedCertificate runs after it, when the server's certificate is
 * known. With a fingerprint set these two depend on each other: the first stops insisting on a
 * valid chain, and the second makes the decision instead. The describe functions only choose a
 * text and change nothing.
 */
#include "ClientTls.h"
#include "Error.h"
#include "OptionParser.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

// Returns the bare form that checkPinnedCertificate compares, or an empty string when no pin is
// set; both TLS functions take empty to mean that. Colons are dropped and case is ignored, so 32
// byte pairs written as "AB:CD:..." (95 characters) become 64 lower-case digits. Anything else
// throws AppError.
QString ClientTls::normalizedFingerprint() const
{
    if (fingerprint.trimmed().isEmpty())
        return {};
    QString hex = fingerprint.trimmed().toLower();
    hex.remove(u':');
    static const QRegularExpression sha256(QStringLiteral("^[0-9a-f]{64}$"));
    if (!sha256.match(hex).hasMatch())
        throw AppError(QStringLiteral("证书指纹应为 64 位十六进制的 SHA-256 值：%1").arg(fingerprint));
    return hex;
}

// The handlers keep a reference to `tls`, so it must outlive the parsing.
void addClientTlsOptions(OptionParser &parser, ClientTls &tls)
{
    parser.flag({QStringLiteral("tls")}, QStringLiteral("以 TLS 加密连接服务器，并按系统信任的证书机构验证服务器证书"),
                [&tls] { tls.enabled = true; });
    parser.value({QStringLiteral("tls-ca")}, QStringLiteral("FILE"),
                 QStringLiteral("用此 PEM 文件中的证书机构验证服务器证书（隐含 --tls）"), [&tls](const QString &v) {
                     // An empty path would look like no CA file to configureClientTls, which would
                     // then quietly use the default authorities.
                     if (v.trimmed().isEmpty())
                         throw UsageError(QStringLiteral("选项 --tls-ca 的取值不能为空"));
                     tls.enabled = true;
                     tls.caFile = v;
                 });
    parser.value({QStringLiteral("tls-fingerprint")}, QStringLiteral("SHA256"),
                 QStringLiteral("只接受 SHA-256 指纹为此值的服务器证书（隐含 --tls）"), [&tls](const QString &v) {
                     // The value is tried on a scratch object, so a malformed one leaves `tls`
                     // untouched. The text is stored as typed and normalized again at each use.
                     ClientTls probe;
                     probe.fingerprint = v;
                     try {
                         probe.normalizedFingerprint();
                     } catch (const AppError &e) {
                         // Rethrown as UsageError, the type the empty --tls-ca value raises too.
                         throw UsageError(e.message());
                     }
                     tls.enabled = true;
                     tls.fingerprint = v;
                 });
}

// Must run before the handshake starts. The socket is touched only in the last step, so a throw
// leaves its configuration as it was.
void configureClientTls(QSslSocket &socket, const ClientTls &tls)
{
    if (!QSslSocket::supportsSsl())
        throw AppError(QStringLiteral("本机缺少 TLS 支持（Qt 的 OpenSSL 后端），无法建立加密连接"));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (!tls.caFile.isEmpty()) {
        // A missing file and one without PEM certificates both give an empty list, hence the
        // single message.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(tls.caFile, QSsl::Pem);
        if (authorities.isEmpty())
            throw AppError(QStringLiteral("无法读取证书机构文件 %1（应为 PEM 格式的证书）").arg(tls.caFile));
        // Replaces the default authorities rather than adding to them: a server signed by a public
        // one fails verification unless the file lists that one too.
        config.setCaCertificates(authorities);
    }
    // A pinned certificate stands for itself: its chain and name are not asked about,
    // its fingerprint is compared once the handshake is done.
    if (!tls.normalizedFingerprint().isEmpty())
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
    else
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket.setSslConfiguration(config);
}

// Call once the handshake is done and before relying on the connection. A mismatch only throws;
// closing the socket is left to the caller.
void checkPinnedCertificate(const QSslSocket &socket, const ClientTls &tls)
{
    const QString pinned = tls.normalizedFingerprint();
    if (pinned.isEmpty())
        return;
    // toHex gives lower-case digits without separators, the same form as `pinned`, so a plain
    // comparison is enough.
    const QString presented = QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex());
    if (presented != pinned)
        throw AppError(QStringLiteral("服务器证书的指纹与设定的不符（服务器出示的是 %1）").arg(presented));
}

// Errors with the same remedy share one text; those not listed keep their numeric code so they can
// still be looked up.
QString describeCertificateError(const QSslError &error)
{
    switch (error.error()) {
    case QSslError::SelfSignedCertificate:
    case QSslError::SelfSignedCertificateInChain:
    case QSslError::UnableToGetLocalIssuerCertificate:
    case QSslError::UnableToGetIssuerCertificate:
    case QSslError::UnableToVerifyFirstCertificate:
    case QSslError::CertificateUntrusted:
    case QSslError::CertificateRejected:
        return QStringLiteral("服务器证书不受信任（不是由信任的证书机构签发；请用 --tls-ca 指定签发它的证书机构，或用 --tls-fingerprint 固定其指纹）");
    case QSslError::HostNameMismatch:
        return QStringLiteral("服务器证书不是为所连接的地址签发的（证书中的名称与地址不符）");
    case QSslError::CertificateExpired:
        return QStringLiteral("服务器证书已过期");
    case QSslError::CertificateNotYetValid:
        return QStringLiteral("服务器证书尚未生效");
    case QSslError::CertificateRevoked:
        return QStringLiteral("服务器证书已被吊销");
    case QSslError::InvalidCaCertificate:
    case QSslError::InvalidPurpose:
    case QSslError::PathLengthExceeded:
        return QStringLiteral("服务器证书链无效（签发证书不能用作证书机构或用途不符）");
    case QSslError::CertificateSignatureFailed:
    case QSslError::UnableToDecryptCertificateSignature:
    case QSslError::UnableToDecodeIssuerPublicKey:
        return QStringLiteral("服务器证书的签名无法验证");
    case QSslError::NoPeerCertificate:
        return QStringLiteral("服务器没有出示证书");
    default:
        return QStringLiteral("服务器证书验证失败（错误代码 %1）").arg(int(error.error()));
    }
}

// Certificate errors come first, as they are more specific than the socket error, which is used
// only when there are none.
QString describeTlsFailure(const QSslSocket &socket)
{
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    if (!errors.isEmpty()) {
        // The reason a person can act on comes first: trust before the name, the name
        // before the dates.
        for (QSslError::SslError cause : {QSslError::SelfSignedCertificate, QSslError::SelfSignedCertificateInChain,
                                          QSslError::UnableToGetLocalIssuerCertificate,
                                          QSslError::UnableToVerifyFirstCertificate, QSslError::CertificateUntrusted,
                                          QSslError::HostNameMismatch}) {
            // The cause list is the outer loop, so its order wins over the order of reporting: an
            // expired, self-signed certificate is described as untrusted.
            for (const QSslError &e : errors) {
                if (e.error() == cause)
                    return describeCertificateError(e);
            }
        }
        // None of the ranked causes occurred, for example when the certificate has only expired.
        return describeCertificateError(errors.first());
    }
    switch (socket.error()) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("加密握手失败：服务器没有以 TLS 应答（可能未启用加密），或双方没有共同支持的加密方式");
    // Handled here because describeSocketError would report a plain close, without the hint that
    // encryption may be off.
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("服务器在加密握手完成前关闭了连接（可能未启用加密）");
    default:
        return describeSocketError(socket);
    }
}

// Also the fallback of describeTlsFailure, so it must not call back into that function.
QString describeSocketError(const QAbstractSocket &socket)
{
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝（服务器未运行或端口不对）");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("服务器关闭了连接");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到该主机");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("等待超时");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络不通");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("没有使用网络的权限");
    case QAbstractSocket::SocketResourceError:
        return QStringLiteral("系统资源不足");
    default:
        return QStringLiteral("网络错误（代码 %1）").arg(int(socket.error()));
    }
}
