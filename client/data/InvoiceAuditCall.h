#pragma once
// Auditing one stored invoice as its client shows it. The header set's current header
// and the lines it was fetched with go to the server, which audits (or un-audits) the
// invoice only while the stored one is still that invoice; otherwise it answers with
// a conflict. On success the header takes the stored flag and auditor at once, with
// nothing fetched again. The window and quenby-cli both audit through here.
#include "SocketConnection.h"

class ClientDataSet;

namespace InvoiceAudit {
enum class Action { Audit, Unaudit };

// `headers`: a root set of the invoice headers (DataSetProviderxsdtb, lines nested),
// browsing the invoice, nothing of it pending. A refusal comes back in the answer
// and changes nothing; a failing link raises AppError.
AuditAnswer run(ClientDataSet &headers, Action action);
} // namespace InvoiceAudit
