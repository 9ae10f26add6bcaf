#pragma once
// Where printed invoices come from: the invoice a window shows, or stored invoices
// fetched by number through a dataset of their own (the general-purpose provider),
// so that no shared dataset's rows or statement change.
#include "Invoice.h"

#include <QStringList>

class ClientDataSet;
class SocketConnection;

namespace InvoiceSource {
// The current header of `headers` with every line of `lines` (its nested set).
Invoice current(const ClientDataSet &headers, const ClientDataSet &lines);
// The stored invoices with these numbers, in the order given (a number given twice
// once), each with its lines in the order the database returns them. Numbers travel
// as bound parameters. Throws AppError naming the numbers that are not stored.
QList<Invoice> fetch(SocketConnection *connection, const QStringList &numbers);
} // namespace InvoiceSource
