#pragma once
// The four texts that name this client to the server (AddUser/DelUser), filled once
// by the login flow and read until the program ends.
#include <QString>

struct ClientIdentity {
    QString host;      // LocalHostName()
    QString ip;        // LocalIPAddress()
    QString useralias; // the operator's name exactly as typed or picked at login
    QString conntime;  // the server's time of day in the regional time format
};

// This machine's host name, cut to 15 characters; empty text when it cannot be read.
QString LocalHostName();
// The first IPv4 address that this machine's host name resolves to, dotted decimal
// without leading zeros (192.168.0.5); empty text when the name cannot be read or
// resolved.
QString LocalIPAddress();
// The server's "HH:mm:ss.zzz" time of day as the regional long time text without a
// time zone (e.g. "10:23:45"). Throws AppError when the text is not a time.
QString regionalTimeText(const QString &serverTime);
