#pragma once
// The server's side of encrypted connections: its certificate (with any intermediate
// certificates after it) and private key, read once at start from PEM files.
#include <QSslConfiguration>
#include <QString>

// Throws AppError naming the file that cannot be read or does not fit.
QSslConfiguration serverTlsConfiguration(const QString &certificatePath, const QString &keyPath);

// Answers a connection that is not served with one plain error frame, then closes
// its descriptor; never waits for the client.
void refuseConnection(qintptr descriptor, const QString &message);

// True when the first byte a client sends opens a TLS handshake rather than a frame.
inline bool startsTlsHandshake(unsigned char firstByte) { return firstByte == 0x16; }

// What the first byte waiting on a connection that nothing has read yet shows; the
// byte stays there for whoever takes the connection over.
enum class FirstByte {
    NotYet, // nothing has arrived (a spurious wake-up)
    Closed, // the client left or the connection failed before sending anything
    Tls,    // a TLS handshake
    Plain,  // anything else: a plain client
};
FirstByte peekFirstByte(qintptr descriptor);
