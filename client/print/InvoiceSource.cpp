/*
 * Copies dataset rows into Invoice values, so printing no longer depends on where a dataset
 * stands. current takes the header row the window is on plus the visible rows of the lines set.
 * fetch queries by number in chunks, first headers and then lines through the same dataset, and
 * joins the two in a hash keyed by xsdid. Both build their rows with headerAt and lineAt, so a new
 * printed field is added there once.
 */
#include "InvoiceSource.h"

#include "ClientDataSet.h"
#include "Error.h"
#include "Field.h"
#include "PrintTexts.h"

#include <QHash>

namespace InvoiceSource {
namespace {

// Numbers per statement: well below every backend's limit of bound values.
constexpr qsizetype Chunk = 200;

// A field the dataset lacks gives an empty string instead of an error.
QString text(const ClientDataSet &set, int row, const QString &field)
{
    const Field *f = set.findField(field);
    return f ? set.valueAt(row, f->index()).toString() : QString();
}

// Keeps the QVariant as it is, so an absent quantity or amount stays distinct from 0 when the
// totals are made.
QVariant value(const ClientDataSet &set, int row, const QString &field)
{
    const Field *f = set.findField(field);
    return f ? set.valueAt(row, f->index()) : QVariant();
}

// Leaves the lines empty; the caller appends them.
Invoice headerAt(const ClientDataSet &headers, int row)
{
    Invoice invoice;
    invoice.xsdid = text(headers, row, QStringLiteral("xsdid"));
    invoice.rq = text(headers, row, QStringLiteral("rq"));
    invoice.khid = text(headers, row, QStringLiteral("khid"));
    invoice.khname = text(headers, row, QStringLiteral("khname"));
    invoice.ywyid = text(headers, row, QStringLiteral("ywyid"));
    invoice.ywyname = text(headers, row, QStringLiteral("ywyname"));
    invoice.username = text(headers, row, QStringLiteral("username"));
    invoice.shrname = text(headers, row, QStringLiteral("shrname"));
    return invoice;
}

InvoiceLine lineAt(const ClientDataSet &lines, int row)
{
    InvoiceLine line;
    line.chid = text(lines, row, QStringLiteral("chid"));
    line.chname = text(lines, row, QStringLiteral("chname"));
    line.ggxh = text(lines, row, QStringLiteral("ggxh"));
    line.jldw = text(lines, row, QStringLiteral("jldw"));
    line.quantity1 = value(lines, row, QStringLiteral("quantity1"));
    line.price1 = value(lines, row, QStringLiteral("price1"));
    line.money1 = value(lines, row, QStringLiteral("money1"));
    return line;
}

// "select * from TABLE where xsdid in (:n0,:n1,...)" with the numbers bound.
void openFor(ClientDataSet &set, const QString &table, const QStringList &numbers)
{
    QStringList markers;
    for (qsizetype i = 0; i < numbers.size(); ++i)
        markers.append(QStringLiteral(":n%1").arg(i));
    set.close();
    set.setCommandText(QStringLiteral("select * from %1 where xsdid in (%2)").arg(table, markers.join(u',')));
    // Parameter names match the markers without their colon: ":n0" in the text is set as "n0".
    for (qsizetype i = 0; i < numbers.size(); ++i)
        set.setParam(QStringLiteral("n%1").arg(i), numbers[i]);
    set.open();
}

} // namespace

Invoice current(const ClientDataSet &headers, const ClientDataSet &lines)
{
    const int row = headers.currentRow();
    if (row < 0)
        throw AppError(printtexts::noInvoiceToPrint());
    Invoice invoice = headerAt(headers, row);
    for (int line = 0; line < lines.visibleRowCount(); ++line)
        invoice.lines.append(lineAt(lines, line));
    return invoice;
}

QList<Invoice> fetch(SocketConnection *connection, const QStringList &numbers)
{
    // Duplicates go before chunking, so A, B, A becomes A, B and no invoice is fetched by two
    // chunks.
    QStringList wanted;
    for (const QString &number : numbers)
        if (!wanted.contains(number))
            wanted.append(number);
    QHash<QString, Invoice> found;
    ClientDataSet set;
    set.setObjectName(QStringLiteral("InvoicePrint"));
    set.setProviderName(QStringLiteral("DataSetProviderhz"));
    set.setRemoteServer(connection);
    // 450 numbers make three rounds of 200, 200 and 50. An empty list runs no statement and
    // returns an empty result.
    for (qsizetype first = 0; first < wanted.size(); first += Chunk) {
        const QStringList chunk = wanted.mid(first, Chunk);
        openFor(set, QStringLiteral("xsdtb"), chunk);
        for (int row = 0; row < set.visibleRowCount(); ++row) {
            Invoice invoice = headerAt(set, row);
            found.insert(invoice.xsdid, invoice);
        }
        // Reopening the same dataset replaces the header rows, which is why they were copied into
        // the hash first. The headers must also be there before the lines, because a line without
        // a known header is dropped.
        openFor(set, QStringLiteral("xsdzb"), chunk);
        for (int row = 0; row < set.visibleRowCount(); ++row) {
            auto invoice = found.find(text(set, row, QStringLiteral("xsdid")));
            if (invoice != found.end())
                invoice->lines.append(lineAt(set, row));
        }
    }
    set.close();
    QStringList missing;
    QList<Invoice> invoices;
    // The hash has no order, so the result follows the requested list. A header without lines
    // still counts as found.
    for (const QString &number : wanted) {
        if (found.contains(number))
            invoices.append(found.value(number));
        else
            missing.append(number);
    }
    // One missing number fails the whole call, after all missing ones have been collected for the
    // message.
    if (!missing.isEmpty())
        throw AppError(QStringLiteral("没有这些销售发票：%1").arg(missing.join(QStringLiteral("、"))));
    return invoices;
}

} // namespace InvoiceSource
