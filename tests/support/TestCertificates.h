#pragma once
// Certificates made with openssl for one test run, in a folder of their own: a
// certificate authority, a server certificate it signs for 127.0.0.1, one it signs
// for another name, and a self-signed certificate no one vouches for. Each key is an
// unencrypted PEM file beside its certificate ("server.pem" and "server.key").
#include <QString>
#include <QTemporaryDir>

class TestCertificates {
public:
    // Throws AppError when openssl is missing or fails (its own words included).
    TestCertificates();

    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    QString serverCertificate() const { return path(QStringLiteral("server.pem")); }
    QString serverKey() const { return path(QStringLiteral("server.key")); }
    // Signed by the authority, but for "elsewhere.example", not 127.0.0.1.
    QString otherNameCertificate() const { return path(QStringLiteral("othername.pem")); }
    QString otherNameKey() const { return path(QStringLiteral("othername.key")); }
    // Self-signed for 127.0.0.1.
    QString strangerCertificate() const { return path(QStringLiteral("stranger.pem")); }
    QString strangerKey() const { return path(QStringLiteral("stranger.key")); }

    // The SHA-256 fingerprint of a PEM certificate, as hex pairs joined by colons.
    static QString fingerprint(const QString &pemFile);

    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    void openssl(const QStringList &arguments) const;

    QTemporaryDir m_dir;
};
