#pragma once
// How a client secures its link to the server. Off (plain TCP) by default; on, the
// connection is TLS and the server must prove itself: by a certificate that the
// system's certificate authorities (or those of a configured CA file) vouch for under
// the host name or address the client dialled, or by a certificate whose SHA-256
// fingerprint was pinned beforehand (then the chain is not looked at).
#include <QString>

class OptionParser;
class QAbstractSocket;
class QSslError;
class QSslSocket;

struct ClientTls {
    bool enabled = false;
    QString caFile;      // PEM file of trusted authorities; empty: the system's
    QString fingerprint; // SHA-256 of the server's certificate, hex (colons allowed)

    // The fingerprint as 64 lower-case hex digits; empty when none is set. Throws
    // AppError when it is not a SHA-256 fingerprint.
    QString normalizedFingerprint() const;
};

// --tls, --tls-ca FILE and --tls-fingerprint SHA256 (either implies --tls) for a
// client program's command line.
void addClientTlsOptions(OptionParser &parser, ClientTls &tls);

// Prepares `socket` before connectToHostEncrypted(). Throws AppError (a CA file that
// cannot be read, a malformed fingerprint).
void configureClientTls(QSslSocket &socket, const ClientTls &tls);
// After the handshake: throws AppError unless a pinned fingerprint matches.
void checkPinnedCertificate(const QSslSocket &socket, const ClientTls &tls);

// Why a connection or its handshake failed, in words an operator can act on (the
// TLS library's own English goes to the log only).
QString describeTlsFailure(const QSslSocket &socket);
QString describeCertificateError(const QSslError &error);
QString describeSocketError(const QAbstractSocket &socket);
