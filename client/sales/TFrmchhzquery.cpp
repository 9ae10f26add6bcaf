/*
 * Runs the goods sales summary from its dialog. The constructor lets QueryDialogLook build the
 * shared date and button parts in beginConditions and endConditions, with the two code edits
 * created in between. On OK the entries go through GoodsSummaryQuery into a statement, ResultFetch
 * runs it into the shared ClientDataSetchhz, and the result window receives the totals and the
 * description of the conditions. The look-ups only fill in the edits.
 */
#include "TFrmchhzquery.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "GoodsSummaryQuery.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "TFrmchflquery.h"
#include "TFrmchhzresult.h"
#include "ResultFetch.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

TFrmchhzquery *Frmchhzquery = nullptr;

using namespace QueryDialogLook;

TFrmchhzquery::TFrmchhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    Conditions conditions = beginConditions(this, {QStringLiteral("Frmchhzquery"), QStringLiteral("存货销售量汇总查询"),
                                                   128, 151, QPoint(272, 96)});
    dp1 = conditions.from;
    dp2 = conditions.to;
    Edit1 = codeEdit(this, QStringLiteral("Edit1"), QStringLiteral("存货分类："), QRect(192, 136, 121, 20),
                     [this] { Edit1DblClick(); });
    Edit2 = codeEdit(this, QStringLiteral("Edit2"), QStringLiteral("存货编号："), QRect(192, 176, 121, 20),
                     [this] { Edit2DblClick(); });
    endConditions(this, conditions, {Edit1, Edit2},
                  QStringLiteral("只要双击存货分类或存货编号输入框，即可弹出代码参照界面。"), 232);
    BitBtn1 = conditions.ok;
    BitBtn2 = conditions.cancel;

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmchhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmchhzquery::BitBtn2Click);
}

void TFrmchhzquery::Edit1DblClick()
{
    TFrmchflquery lookup(this);
    if (lookup.exec() == QDialog::Accepted)
        Edit1->setText(lookup.chosenCode());
}

void TFrmchhzquery::Edit2DblClick()
{
    // The goods look-up lists ClientDataSetch as its filter lets rows through: it
    // offers every goods row here, and another window's set is left as it was.
    ClientDataSet *goods = dm->ClientDataSetch;
    const bool wasOpen = goods->active();
    const QString filter = goods->filter();
    const bool filtered = goods->filtered();
    // Declared before the first change to the set, so an exception while opening it or in the
    // look-up also puts the filter back. A set opened here is closed again before its old filter
    // returns.
    const auto restore = qScopeGuard([&] {
        if (!wasOpen) {
            goods->setActive(false);
        }
        goods->setFilter(filter);
        goods->setFiltered(filtered);
    });
    goods->setFiltered(false);
    if (!wasOpen) {
        goods->setCommandText(QStringLiteral("select * from ch"));
        goods->setActive(true);
    }
    TfrmClbm_Fzlr lookup(this);
    // selch holds the rows picked in the look-up; only the first is used, and an empty list must
    // not reach first().
    if (lookup.exec() == QDialog::Accepted && !selch.isEmpty())
        Edit2->setText(selch.first().chid);
}

void TFrmchhzquery::BitBtn1Click()
{
    // Copied once, so the statement and the description shown in the result window rest on the
    // same entries.
    const GoodsSummaryQuery::Conditions conditions{dp1->date(), dp2->date(), Edit1->text(), Edit2->text()};
    // A refused range keeps the dialog open; past that, OK ends it whether the
    // summary ran or failed.
    const SqlCommand command = GoodsSummaryQuery::summary(conditions);
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    const ResultFetch::Totals totals =
        ResultFetch::openSummaryInPackets(*dm->ClientDataSetchhz, command,
                                          {QStringLiteral("chid"), QStringLiteral("chname"), QStringLiteral("ggxh"),
                                           QStringLiteral("jldw")});
    // Reached only when the fetch succeeded; after an exception the guard closes the dialog and no
    // result window is opened for it.
    TFrmchhzresult *result = OpenChildForm(Frmchhzresult, this);
    result->showTotals(totals.quantity, totals.amount);
    result->setConditions(GoodsSummaryQuery::describe(conditions));
}

void TFrmchhzquery::BitBtn2Click()
{
    reject();
}
