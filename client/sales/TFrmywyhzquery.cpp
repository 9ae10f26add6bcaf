#include "TFrmywyhzquery.h"

#include "CommandGuard.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "SalespersonSummaryQuery.h"
#include "TFrmywyhzresult.h"
#include "TFrmywyquery.h"
#include "ResultFetch.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

TFrmywyhzquery *Frmywyhzquery = nullptr;

using namespace QueryDialogLook;

TFrmywyhzquery::TFrmywyhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    Conditions conditions = beginConditions(this, {QStringLiteral("Frmywyhzquery"), QStringLiteral("业务员销售量汇总查询"),
                                                   120, 121, QPoint(272, 96)});
    dp1 = conditions.from;
    dp2 = conditions.to;
    Edit1 = codeEdit(this, QStringLiteral("Edit1"), QStringLiteral("业务员编号："), QRect(192, 144, 121, 20),
                     [this] { Edit1DblClick(); });
    endConditions(this, conditions, {Edit1}, QStringLiteral("只要双击业务员编号输入框，即可弹出代码参照界面。"), 200);
    BitBtn1 = conditions.ok;
    BitBtn2 = conditions.cancel;

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmywyhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmywyhzquery::BitBtn2Click);
}

void TFrmywyhzquery::Edit1DblClick()
{
    // The look-up lives for the whole run and writes its choice into one edit; it is
    // lent to this dialog's code edit and given back to whoever held it.
    if (!Frmywyquery)
        return;
    const QPointer<QLineEdit> previous = Frmywyquery->codeEdit();
    const auto giveBack = qScopeGuard([previous] { Frmywyquery->setCodeEdit(previous); });
    Frmywyquery->setCodeEdit(Edit1);
    Frmywyquery->exec();
}

void TFrmywyhzquery::BitBtn1Click()
{
    const QString ywyid = Edit1->text();
    // A refused range keeps the dialog open; past that, OK ends it whether the
    // summary ran or failed.
    const SqlCommand command = SalespersonSummaryQuery::summary(dp1->date(), dp2->date(), ywyid);
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    const ResultFetch::Totals totals =
        ResultFetch::openSummaryInPackets(*dm->ClientDataSetywyhz, command,
                                          {QStringLiteral("ywyid"), QStringLiteral("ywyname")});
    TFrmywyhzresult *result = OpenChildForm(Frmywyhzresult, this);
    result->showTotals(totals.quantity, totals.amount);
    result->setConditions(SalespersonSummaryQuery::describe(dp1->date(), dp2->date(), ywyid));
}

void TFrmywyhzquery::BitBtn2Click()
{
    reject();
}
