#pragma once
// "销售单查询结果": every invoice line the last sales-order list query found, with its
// header's data, in fifteen columns; rows in alternating colours, the selected cell
// in red; the quantity and amount totals of that query below. Opened by the query
// dialog through OpenChildForm; it needs ClientDataSetxsdview, which closing it
// closes unless another open window needs it. Besides export and print, the grid's
// menu prints the invoices of the selected lines (of all lines when none is
// selected) as invoice documents: "打印所选发票...".
#include "QueryResultWindow.h"

class QAction;

class TFrmxsdresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmxsdresult(QWidget *owner = nullptr);

    // Shows the totals of the last list query (the main window's TotalSl, TotalJe).
    void showTotals();
    // The grid menu's "打印所选发票...".
    QAction *printInvoicesAction() const { return m_printInvoices; }
    void printSelectedInvoices();

protected:
    void FormClose() override;

private:
    QAction *m_printInvoices = nullptr;
};

extern TFrmxsdresult *Frmxsdresult;
