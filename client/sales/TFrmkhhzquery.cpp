/*
 * Runs the customer sales summary from its dialog. The constructor places the customer code edit
 * between the shared parts that beginConditions and endConditions build. OK goes through
 * runSummary(): the dates and code become a statement, its rows are fetched into the shared
 * ClientDataSethz, and the result window takes the totals and the description.
 */
#include "TFrmkhhzquery.h"

#include "CommandGuard.h"
#include "CustomerSummaryQuery.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "TFrmkhhzresult.h"
#include "TFrmkhquery.h"
#include "ResultFetch.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

TFrmkhhzquery *Frmkhhzquery = nullptr;

using namespace QueryDialogLook;

TFrmkhhzquery::TFrmkhhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    Conditions conditions = beginConditions(this, {QStringLiteral("Frmkhhzquery"), QStringLiteral("客户销售量汇总查询"),
                                                   128, 121, QPoint(272, 98)});
    dp1 = conditions.from;
    dp2 = conditions.to;
    Edit1 = codeEdit(this, QStringLiteral("Edit1"), QStringLiteral("客户编号："), QRect(192, 144, 121, 20),
                     [this] { Edit1DblClick(); });
    endConditions(this, conditions, {Edit1}, QStringLiteral("只要双击客户编号输入框，即可弹出代码参照界面。"), 200);
    BitBtn1 = conditions.ok;
    BitBtn2 = conditions.cancel;

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmkhhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmkhhzquery::BitBtn2Click);
}

void TFrmkhhzquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs for showings by the program, not for those the window system reports, so restoring a
    // minimised dialog keeps the typed code.
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void TFrmkhhzquery::FormShow()
{
    // Only the code is emptied; the dates keep what was last chosen.
    Edit1->clear();
}

void TFrmkhhzquery::Edit1DblClick()
{
    TFrmkhquery lookup(this);
    if (lookup.exec() == QDialog::Accepted)
        Edit1->setText(selkhid);
}

void TFrmkhhzquery::BitBtn1Click()
{
    // OK ends the dialog whether the summary ran or failed.
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    runSummary();
}

void TFrmkhhzquery::BitBtn2Click()
{
    reject();
}

void TFrmkhhzquery::runSummary()
{
    // Read once for both the statement and the description, so the result window names the code
    // that was queried.
    const QString khid = Edit1->text();
    const ResultFetch::Totals totals =
        ResultFetch::openSummaryInPackets(*dm->ClientDataSethz, CustomerSummaryQuery::summary(dp1->date(), dp2->date(), khid),
                                          {QStringLiteral("khname"), QStringLiteral("chname")});
    // After a failed fetch this line isn't reached, so no result window is opened for it.
    TFrmkhhzresult *result = OpenChildForm(Frmkhhzresult, this);
    result->showTotals(totals.quantity, totals.amount);
    result->setConditions(CustomerSummaryQuery::describe(dp1->date(), dp2->date(), khid));
}
