/*
 * Wraps the server methods used by the shell as plain functions over the connection passed in, and
 * lets errors pass to the caller. The operator list goes through a dataset instead, which is left
 * open on the last query.
 */
#include "ServerCalls.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "Field.h"
#include "SocketConnection.h"

namespace ServerCalls {
namespace {

// The arguments go by position; sharing this list gives AddUser and DelUser the same four texts in
// the same order.
QVariantList identityArguments(const ClientIdentity &identity)
{
    return {identity.host, identity.ip, identity.useralias, identity.conntime};
}

} // namespace

QStringList operatorNames(ClientDataSet &hz)
{
    hz.close();
    // The customer summary leaves the set fetching in packets; this list comes whole.
    hz.setPacketRecords(0);
    hz.setCommandText(QString());
    hz.setCommandText(QStringLiteral("select username from user1"));
    hz.open();
    QStringList names;
    const int count = hz.recordCount();
    hz.first();
    for (int i = 0; i < count; ++i) {
        names.append(hz.fieldByName(QStringLiteral("username"))->asString());
        hz.next();
    }
    return names;
}

void login(SocketConnection &connection, const QString &username, const QString &password)
{
    connection.call(QStringLiteral("Login"), QVariantList{username, password});
}

void changePassword(SocketConnection &connection, const QString &newPassword)
{
    connection.call(QStringLiteral("ChangePassword"), QVariantList{newPassword});
}

QString serverTimeText(SocketConnection &connection)
{
    // The answer comes back in the argument list, so it has to be a named variable with one
    // placeholder, not a temporary as in the other calls.
    QVariantList args{QString()};
    connection.call(QStringLiteral("GetSysTime"), args);
    // first() needs at least one element.
    if (args.isEmpty())
        throw AppError(QStringLiteral("服务器没有返回时间，请检查服务器程序的版本。"));
    return regionalTimeText(args.first().toString());
}

void addUser(SocketConnection &connection, const ClientIdentity &identity)
{
    connection.call(QStringLiteral("AddUser"), identityArguments(identity));
}

void delUser(SocketConnection &connection, const ClientIdentity &identity)
{
    connection.call(QStringLiteral("DelUser"), identityArguments(identity));
}

} // namespace ServerCalls
