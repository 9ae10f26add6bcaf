#pragma once
// "存货业务汇总查询结果": per goods the quantity and amount sums and the number of
// invoices, as the last goods sales summary fetched them into ClientDataSetchhz;
// Label1 and Label2 show the totals of those rows and follow whenever they change.
// Closing leaves the dataset open.
#include "QueryResultWindow.h"

class TFrmchhzresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmchhzresult(QWidget *owner = nullptr);
};

extern TFrmchhzresult *Frmchhzresult;
