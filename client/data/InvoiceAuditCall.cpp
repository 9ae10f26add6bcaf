/*
 * Takes the link from the header set itself, sends the header as shown with the action's name, and
 * copies the flag and auditor from the answer into the set only when that answer is done.
 */
#include "InvoiceAuditCall.h"

#include "ClientDataSet.h"
#include "Error.h"

namespace InvoiceAudit {

AuditAnswer run(ClientDataSet &headers, Action action)
{
    SocketConnection *connection = headers.remoteServer();
    if (!connection)
        throw AppError(QStringLiteral("Missing data provider or data packet"));
    const Delta shown = headers.currentAsShown();
    const AuditAnswer answer =
        connection->audit(action == Action::Audit ? QStringLiteral("audit") : QStringLiteral("unaudit"), shown);
    if (answer.done)
        headers.takeStoredValues({{QStringLiteral("ischeck"), answer.ischeck},
                                  {QStringLiteral("shrname"), answer.shrname}});
    return answer;
}

} // namespace InvoiceAudit
