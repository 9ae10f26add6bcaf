/*
 * Supplies the shared result window with its caption, size, data source and six columns; the
 * behaviour itself comes from QueryResultWindow.
 */
#include "TFrmywyhzresult.h"

#include "SummaryColumns.h"
#include "Tdm.h"

TFrmywyhzresult *Frmywyhzresult = nullptr;

// dm is dereferenced in the initialiser list, so the data module must exist before this window is
// constructed.
TFrmywyhzresult::TFrmywyhzresult(QWidget *owner)
    : QueryResultWindow(owner, Setup{QStringLiteral("Frmywyhzresult"), QStringLiteral("业务员业务汇总查询结果"),
                                     QSize(600, 386), dm->DataSourceywyhz,
                                     SummaryColumns::of({{"ywyid", "业务员编号", 90},
                                                         {"ywyname", "业务员名称", 105},
                                                         {"fps", "发票数", 60},
                                                         {"khs", "客户数", 60},
                                                         {"sl", "数量"},
                                                         {"je", "金额"}}),
                                     QColor(), QColor()})
{
    clearTotalsOnClose(dm->ClientDataSetywyhz);
}
