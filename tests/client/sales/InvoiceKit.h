#pragma once
// Shared set-up of the invoice tests: a real server on a thread of its own over a
// small known database, the client's main window (logged-in operator, MDI area,
// salesperson look-up) and data module connected to it.
#include "ServerThread.h"
#include "Typing.h"

#include <QLineEdit>
#include <QStringList>
#include <memory>

class Tdm;

namespace invoicekit {

// XS001: customer K01, salesperson Y01, lines G01 and G02, not audited.
// XS002: audited, one line G03. Goods G01..G04, customers K01 K02, salespersons Y01 Y02.
inline const QString kOpenInvoice = QStringLiteral("XS001");
inline const QString kAuditedInvoice = QStringLiteral("XS002");

using ::typeInto;

class InvoiceKit {
public:
    InvoiceKit();
    ~InvoiceKit();

    ServerThread &server() { return *m_server; }
    // Puts the known rows back, closes every shared dataset and resets what windows
    // change (command texts, the goods filter).
    void reseed();
    void exec(const QString &sql);
    // Every row of a query on the database, columns joined with '|', in row order.
    QStringList rows(const QString &sql);
    // Closes every window a test left open, except the main window.
    void closeWindows();

private:
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<Tdm> m_dm;
};

} // namespace invoicekit
