#pragma once
// The shell's requests to its server object: the operator list for the login dialog,
// the password check and change (server methods Login and ChangePassword, since
// passwords are stored as hashes the client cannot compare), and the client's
// announcement (GetSysTime, AddUser) and withdrawal (DelUser). Each blocks until the
// answer and raises AppError with the server's or the connection's message.
#include "ClientIdentity.h"

#include <QStringList>

class ClientDataSet;
class SocketConnection;

namespace ServerCalls {
// Runs "select username from user1" through the general-purpose dataset (closing it
// and replacing its command text) and returns the names in the server's order.
QStringList operatorNames(ClientDataSet &hz);
// Logs the connection in as that operator; the server answers a wrong name or
// password with the error "口令不正确".
void login(SocketConnection &connection, const QString &username, const QString &password);
// Sets the logged-in operator's own password.
void changePassword(SocketConnection &connection, const QString &newPassword);
// The server's time of day, as regional time text (the conntime of ClientIdentity).
QString serverTimeText(SocketConnection &connection);
void addUser(SocketConnection &connection, const ClientIdentity &identity);
void delUser(SocketConnection &connection, const ClientIdentity &identity);
} // namespace ServerCalls
