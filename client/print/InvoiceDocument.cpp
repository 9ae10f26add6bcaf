/*
 * Lays out invoices as text blocks and a seven-column table and sends them all through one
 * ReportWriter, which decides the page breaks and draws the footers. writePdf calls setUp and then
 * render; render opens the painter, runs writeInvoice for each invoice in list order and ends with
 * finish. A caller with another device has to run setUp before render, because the writer reads
 * the printable area once, when it is constructed.
 */
#include "InvoiceDocument.h"

#include "Cents.h"
#include "ChineseAmount.h"
#include "Error.h"
#include "PrintFont.h"
#include "PrintTexts.h"
#include "ReportWriter.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace InvoiceDocument {
namespace {

const qreal BodyPoints = 10;
const qreal TitlePoints = 20;

// "K01" and "North" give "K01 North"; when either part is empty the other stands alone, without a
// stray blank.
QString joined(const QString &code, const QString &name)
{
    return name.isEmpty() ? code : code.isEmpty() ? name : code + QLatin1Char(' ') + name;
}

QString amountText(const QVariant &money)
{
    const std::optional<qint64> cents = Cents::of(money);
    return cents ? Cents::text(*cents) : QString();
}

// The cell function holds the invoice by reference, so the table must not outlive it. Titles,
// alignments and the switch share one column order and have to change together. Right alignment
// also tells the writer's measuring step that a column must not be wrapped.
ReportTable linesTable(const Invoice &invoice)
{
    ReportTable table;
    table.titles = {QStringLiteral("存货编号"), QStringLiteral("存货名称"), QStringLiteral("规格型号"),
                    QStringLiteral("计量单位"), QStringLiteral("数量"),     QStringLiteral("单价"),
                    QStringLiteral("金额")};
    table.alignments = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft,
                        Qt::AlignRight, Qt::AlignRight, Qt::AlignRight};
    table.rowCount = int(invoice.lines.size());
    table.cell = [&invoice](int row, int column) -> QString {
        const InvoiceLine &line = invoice.lines[row];
        switch (column) {
        case 0: return line.chid;
        case 1: return line.chname;
        case 2: return line.ggxh;
        case 3: return line.jldw;
        case 4: return Cents::plain(line.quantity1);
        case 5: return Cents::plain(line.price1);
        default: return amountText(line.money1);
        }
    };
    return table;
}

void writeInvoice(ReportWriter &writer, const Invoice &invoice)
{
    writer.startGroup();
    // The footer is set after startGroup, which may still draw the previous invoice's last footer
    // with the old function. The number is captured by value because this function runs again
    // after writeInvoice has returned.
    writer.setFooter([number = invoice.xsdid](int page) {
        return QStringLiteral("%1 %2    第 %3 页").arg(Title, number).arg(page);
    });
    writer.text(Title, PrintFont::song(TitlePoints, true), Qt::AlignHCenter);
    writer.space(10);
    writer.texts({QStringLiteral("销售发票号：") + invoice.xsdid, QStringLiteral("开票日期：") + invoice.rq,
                  QStringLiteral("客户：") + joined(invoice.khid, invoice.khname),
                  QStringLiteral("业务员：") + joined(invoice.ywyid, invoice.ywyname)},
                 2);
    writer.space(6);
    writer.table(linesTable(invoice), [&] {
        writer.text(QStringLiteral("%1 %2（续）").arg(Title, invoice.xsdid), PrintFont::song(BodyPoints, true));
        writer.space(4);
    });
    writer.space(6);
    const qint64 cents = amountCents(invoice);
    writer.text(QStringLiteral("数量合计：") + quantityText(invoice));
    writer.text(QStringLiteral("金额合计：") + Cents::text(cents));
    writer.text(QStringLiteral("金额大写：") + ChineseAmount::of(cents));
    writer.space(14);
    writer.texts({QStringLiteral("制单人：") + invoice.username, QStringLiteral("审核人：") + invoice.shrname}, 2);
}

} // namespace

// Adds whole cents, so no binary fraction error builds up: 12.34 and 5.66 add as 1234 + 566 =
// 1800. Lines without an amount are skipped.
qint64 amountCents(const Invoice &invoice)
{
    qint64 sum = 0;
    for (const InvoiceLine &line : invoice.lines)
        if (const std::optional<qint64> cents = Cents::of(line.money1))
            sum += *cents;
    return sum;
}

QString quantityText(const Invoice &invoice)
{
    double sum = 0;
    bool any = false;
    for (const InvoiceLine &line : invoice.lines) {
        // A null or blank quantity is passed over, while an entered 0 counts, so "no quantities"
        // prints as empty and a real total of 0 still prints.
        if (!line.quantity1.isValid() || line.quantity1.isNull() || line.quantity1.toString().trimmed().isEmpty())
            continue;
        sum += line.quantity1.toDouble();
        any = true;
    }
    return any ? Cents::plain(sum) : QString();
}

void setUp(QPagedPaintDevice &device)
{
    // Margins of 15 mm leave 180 by 267 mm of the A4 sheet for printing.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
}

int render(const QList<Invoice> &invoices, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw AppError(printtexts::printerUnavailable());
    ReportWriter writer(painter, device, PrintFont::song(BodyPoints));
    for (const Invoice &invoice : invoices)
        writeInvoice(writer, invoice);
    // The last footer is drawn by finish, so it has to run while the painter is still active. An
    // empty list still yields one page with the default footer.
    const int pages = writer.finish();
    painter.end();
    return pages;
}

int writePdf(const QList<Invoice> &invoices, const QString &path)
{
    int pages = 0;
    {
        QPdfWriter pdf(path);
        pdf.setCreator(QStringLiteral("Quenby"));
        pdf.setTitle(invoices.size() == 1 ? QStringLiteral("%1 %2").arg(Title, invoices.first().xsdid) : Title);
        setUp(pdf);
        try {
            pages = render(invoices, pdf);
        } catch (const AppError &) {
            throw AppError(printtexts::cannotWrite(path));
        }
    }
    // The size is also 0 when the file does not exist, so this one test covers a missing and an
    // empty file.
    if (QFileInfo(path).size() <= 0)
        throw AppError(printtexts::cannotWrite(path));
    return pages;
}

} // namespace InvoiceDocument
