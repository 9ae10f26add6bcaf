/*
 * Describes the customer summary window to QueryResultWindow: the data source, the size and four
 * read-only columns go to the base constructor in one Setup.
 */
#include "TFrmkhhzresult.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "Dialogs.h"
#include "Tdm.h"
#include "TotalText.h"

#include <QLabel>

TFrmkhhzresult *Frmkhhzresult = nullptr;

namespace {
QList<DBGridColumn> summaryColumns()
{
    // The four entries start with default values, so sl and je, which set no width below, keep the
    // default one. Another column needs a larger count here as well as its own index.
    QList<DBGridColumn> columns(4);
    columns[0].fieldName = QStringLiteral("khname");
    columns[0].title = QStringLiteral("客户名称");
    columns[0].width = 105;
    columns[1].fieldName = QStringLiteral("chname");
    columns[1].title = QStringLiteral("存货名称");
    columns[1].width = 105;
    columns[2].fieldName = QStringLiteral("sl");
    columns[2].title = QStringLiteral("数量");
    columns[3].fieldName = QStringLiteral("je");
    columns[3].title = QStringLiteral("金额");
    for (DBGridColumn &column : columns)
        column.readOnly = true;
    return columns;
}

} // namespace

TFrmkhhzresult::TFrmkhhzresult(QWidget *owner)
    : QueryResultWindow(owner, Setup{QStringLiteral("Frmkhhzresult"), QStringLiteral("客户业务汇总查询结果"),
                                     QSize(544, 386), dm->DataSourcehz, summaryColumns(), QColor(), QColor()})
{
    clearTotalsOnClose(dm->ClientDataSethz);
}
