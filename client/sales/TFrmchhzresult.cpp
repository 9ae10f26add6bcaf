/*
 * Describes the goods summary window to its base class QueryResultWindow, which gets the data
 * source, size and columns in one Setup. The field names have to match the column names of the
 * summary's result. Quantity and amount give no width and so keep the grid's default.
 */
#include "TFrmchhzresult.h"

#include "SummaryColumns.h"
#include "Tdm.h"

TFrmchhzresult *Frmchhzresult = nullptr;

TFrmchhzresult::TFrmchhzresult(QWidget *owner)
    : QueryResultWindow(owner, Setup{QStringLiteral("Frmchhzresult"), QStringLiteral("存货业务汇总查询结果"),
                                     QSize(640, 386), dm->DataSourcechhz,
                                     SummaryColumns::of({{"chid", "存货编号", 90},
                                                         {"chname", "存货名称", 120},
                                                         {"ggxh", "规格型号", 105},
                                                         {"jldw", "计量单位", 70},
                                                         {"sl", "数量"},
                                                         {"je", "金额"},
                                                         {"fps", "发票数", 60}}),
                                     QColor(), QColor()})
{
    clearTotalsOnClose(dm->ClientDataSetchhz);
}
