/*
 * Builds its certificates by running the openssl program several times, all in the constructor.
 * The authority must come first, because the two signed certificates need its key and certificate
 * file; the self-signed one depends on neither. Each run goes through openssl(), which waits for
 * the end and throws on failure, so a finished object has all its files. They live in the
 * temporary folder and go away with the object.
 */
#include "TestCertificates.h"
#include "Error.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>

namespace {
// Arguments shared by the runs that create a key: a new P-256 key, with "-nodes" leaving it
// without a passphrase so that nothing prompts for one.
const QStringList kEcKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
} // namespace

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid())
        throw AppError(QStringLiteral("no temporary folder for certificates"));
    // The authority.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
            QStringList{QStringLiteral("-keyout"), path(QStringLiteral("ca.key")), QStringLiteral("-out"), caFile(),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Brontide test authority"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    // Certificates it signs: a request, then the signature with the names as extensions.
    const auto signedFor = [this](const QString &name, const QString &subjectAltName) {
        // Makes the key and the signing request; the name chosen here becomes both the file names
        // and the common name. For "server" that gives server.key, server.csr, server.ext and
        // server.pem, the names the accessors in the header return.
        openssl(QStringList{QStringLiteral("req")} + kEcKey +
                QStringList{QStringLiteral("-keyout"), path(name + QStringLiteral(".key")), QStringLiteral("-out"),
                            path(name + QStringLiteral(".csr")), QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
        QFile extensions(path(name + QStringLiteral(".ext")));
        if (!extensions.open(QIODevice::WriteOnly))
            throw AppError(QStringLiteral("cannot write %1").arg(extensions.fileName()));
        // The alternative name is what a client compares with the address it connected to. It goes
        // in through an extension file at signing, as "openssl x509 -req" does not take extensions
        // over from the request by default.
        extensions.write(QStringLiteral("subjectAltName=%1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                             .arg(subjectAltName)
                             .toUtf8());
        // Closing flushes the text to disk before openssl reads the file.
        extensions.close();
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), path(name + QStringLiteral(".csr")),
                 QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"), path(QStringLiteral("ca.key")),
                 QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                 extensions.fileName(), QStringLiteral("-out"), path(name + QStringLiteral(".pem"))});
    };
    signedFor(QStringLiteral("server"), QStringLiteral("IP:127.0.0.1"));
    signedFor(QStringLiteral("othername"), QStringLiteral("DNS:elsewhere.example"));
    // Carries the same address as the server certificate, so a client that refuses it does so for
    // its issuer and not for its name.
    openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey +
            QStringList{QStringLiteral("-keyout"), strangerKey(), QStringLiteral("-out"), strangerCertificate(),
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
}

void TestCertificates::openssl(const QStringList &arguments) const
{
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.start(QStringLiteral("openssl"), arguments);
    // A program that could not be started also makes waitForFinished return false; errorString
    // then tells why, while standard error holds openssl's own words in the other cases.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw AppError(QStringLiteral("openssl %1 failed (%2): %3")
                           .arg(arguments.value(0), process.errorString(),
                                QString::fromLocal8Bit(process.readAllStandardError())));
    }
}

QString TestCertificates::fingerprint(const QString &pemFile)
{
    // Only the first certificate in the file counts, and a file without a readable one gives an
    // empty string. A SHA-256 digest has 32 bytes, so the result is 32 pairs and 31 colons, 95
    // characters.
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile);
    return certificates.isEmpty() ? QString()
                                  : QString::fromLatin1(certificates.first().digest(QCryptographicHash::Sha256).toHex(':'));
}
