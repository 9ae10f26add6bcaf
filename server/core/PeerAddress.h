#pragma once
// Client addresses as the logs, the login throttle and the console show them. A server
// listening on every address sees IPv4 clients as IPv4-mapped IPv6 (::ffff:10.0.0.7):
// they are shown as the IPv4 address they are. IPv6 addresses go in brackets before a port.
#include <QHostAddress>
#include <QString>

QString displayAddress(const QHostAddress &address);
// "10.0.0.7:51522", "[fe80::1]:51522".
QString displayPeer(const QHostAddress &address, quint16 port);
// The same for a connected socket that has no socket object yet; a Chinese
// placeholder when the system no longer knows the peer.
QString displayPeerOf(qintptr descriptor);
