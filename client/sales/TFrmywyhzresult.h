#pragma once
// "业务员业务汇总查询结果": per salesperson the number of invoices and of customers
// served and the quantity and amount sums, as the last salesperson sales summary
// fetched them into ClientDataSetywyhz; Label1 and Label2 show the totals of those
// rows and follow whenever they change. Closing leaves the dataset open.
#include "QueryResultWindow.h"

class TFrmywyhzresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmywyhzresult(QWidget *owner = nullptr);
};

extern TFrmywyhzresult *Frmywyhzresult;
