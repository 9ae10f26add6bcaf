/*
 * Turns a client's address and port into display text; displayPeerOf reads them from a socket
 * descriptor and passes them through displayPeer, which uses displayAddress.
 */
#include "PeerAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>

QString displayAddress(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QString displayPeer(const QHostAddress &address, quint16 port)
{
    const QString shown = displayAddress(address);
    // A colon in the text marks an IPv6 address, and the brackets keep its own colons apart from
    // the port's.
    return (shown.contains(u':') ? u'[' + shown + u']' : shown) + u':' + QString::number(port);
}

QString displayPeerOf(qintptr descriptor)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&storage), &length) != 0)
        return QStringLiteral("（地址未知）");
    const QHostAddress address(reinterpret_cast<const sockaddr *>(&storage));
    // The port sits in a family-specific structure in network byte order, hence the cast by family
    // and ntohs.
    const quint16 port = storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6 &>(storage).sin6_port)
                                                       : ntohs(reinterpret_cast<const sockaddr_in &>(storage).sin_port);
    return displayPeer(address, port);
}
