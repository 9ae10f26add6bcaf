/*
 * Shows the rows of ClientDataSetxsdview in a read-only grid with totals below, and prints the
 * invoices behind the selected lines. The constructor claims the dataset and FormClose releases
 * it, so the two must stay paired. The totals are read from MainForm, where the query dialog puts
 * them before calling showTotals.
 */
#include "TFrmxsdresult.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Error.h"
#include "CommandGuard.h"
#include "InvoicePrint.h"
#include "InvoiceSource.h"
#include "PrintTexts.h"
#include "RowShading.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QAction>
#include <QLabel>

TFrmxsdresult *Frmxsdresult = nullptr;

namespace {
QList<DBGridColumn> listColumns()
{
    const std::pair<const char *, const char *> columns[] = {
        {"xsdid", "发票号"},   {"rq", "业务日期"},    {"khid", "客户编号"},    {"khname", "客户名称"},
        {"ywyid", "业务员编号"}, {"ywyname", "业务员名称"}, {"username", "制单人"},   {"shrname", "审核人"},
        {"chid", "存货编号"},   {"chname", "存货名称"},  {"ggxh", "规格型号"},     {"jldw", "计量单位"},
        {"quantity1", "数量"}, {"price1", "单价"},     {"money1", "金额"},
    };
    QList<DBGridColumn> list;
    for (const auto &[field, title] : columns) {
        DBGridColumn column;
        // Field names are plain ASCII, while the titles hold Chinese text in UTF-8, which
        // fromLatin1 would garble.
        column.fieldName = QString::fromLatin1(field);
        column.title = QString::fromUtf8(title);
        column.width = 105;
        column.readOnly = true;
        list.append(column);
    }
    return list;
}
} // namespace

TFrmxsdresult::TFrmxsdresult(QWidget *owner)
    : QueryResultWindow(owner, Setup{QStringLiteral("Frmxsdresult"), QStringLiteral("销售单查询结果"), QSize(544, 375),
                                     dm->DataSourcexsdview, listColumns(), QColor(182, 180, 203),
                                     QColor(192, 220, 192)})
{
    RowShading::install(DBGrid1);
    // Lines of several invoices may be picked with Ctrl and Shift.
    DBGrid1->setMultiSelect(true);
    m_printInvoices = new QAction(QStringLiteral("打印所选发票..."), DBGrid1);
    m_printInvoices->setObjectName(QStringLiteral("printInvoicesAction"));
    DBGrid1->addAction(m_printInvoices);
    connectCommand(m_printInvoices, &QAction::triggered, this, &TFrmxsdresult::printSelectedInvoices);
    dm->claims().claim(this, {dm->ClientDataSetxsdview});
    dm->ClientDataSetxsdview->setActive(true);
    showTotals();
}

void TFrmxsdresult::showTotals()
{
    // The qualified name is needed: this class's showTotals() hides the base's version with two
    // arguments.
    QueryResultWindow::showTotals(MainForm->TotalSl, MainForm->TotalJe);
}

void TFrmxsdresult::FormClose()
{
    dm->claims().release(this);
}

void TFrmxsdresult::printSelectedInvoices()
{
    const QStringList numbers = InvoicePrint::numbersIn(*DBGrid1, *dm->ClientDataSetxsdview);
    if (numbers.isEmpty())
        throw AppError(printtexts::noInvoiceToPrint());
    // Only the numbers are passed on, not the grid's rows: a list filtered by goods code may hold
    // just one line of an invoice.
    InvoicePrint::preview(InvoiceSource::fetch(dm->SocketConnection1, numbers), this);
}
