#pragma once
// "销售单查询结果": every invoice line the last sales-order list query found, with its
// header's data, in fifteen columns; rows in alternating colours, the selected cell
// in red; the quantity and amount totals of that query below. Opened by the query
// dialog through OpenChildForm; closing it closes ClientDataSetxsdview.
#include "QueryResultWindow.h"

class TFrmxsdresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmxsdresult(QWidget *owner = nullptr);

    // Shows the totals of the last list query (the main window's TotalSl, TotalJe).
    void showTotals();

protected:
    void FormClose() override;

protected slots:
    void n_printClick() override;
};

extern TFrmxsdresult *Frmxsdresult;
