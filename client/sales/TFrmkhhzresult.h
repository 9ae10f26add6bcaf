#pragma once
// "客户业务汇总查询结果": quantity and amount per customer name and goods name, as the
// last customer summary fetched them into ClientDataSethz; Label1 and Label2 show the
// totals of those rows and follow whenever the rows change. Closing leaves the
// dataset open.
#include "QueryResultWindow.h"

class TFrmkhhzresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmkhhzresult(QWidget *owner = nullptr);
};

extern TFrmkhhzresult *Frmkhhzresult;
