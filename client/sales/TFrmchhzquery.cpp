#include "TFrmchhzquery.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "EditorLook.h"
#include "GoodsSummaryQuery.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "TFrmchflquery.h"
#include "TFrmchhzresult.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

TFrmchhzquery *Frmchhzquery = nullptr;

using namespace QueryDialogLook;

TFrmchhzquery::TFrmchhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmchhzquery"));
    setWindowTitle(QStringLiteral("存货销售量汇总查询"));
    EditorLook::applyWindowLook(this);

    auto *heading = new QLabel(QStringLiteral("存货销售量汇总查询条件选择"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    heading->adjustSize();
    heading->move(128, 32);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(32, 72, 385, 151);

    dp1 = datePicker(this, QStringLiteral("dp1"), QPoint(144, 96));
    dp2 = datePicker(this, QStringLiteral("dp2"), QPoint(272, 96));
    captionFor(QStringLiteral("业务日期："), dp1);
    between(QStringLiteral("-------"), dp1, dp2);
    Edit1 = edit(this, QStringLiteral("Edit1"), QRect(192, 136, 121, 20));
    captionFor(QStringLiteral("存货分类："), Edit1);
    Edit2 = edit(this, QStringLiteral("Edit2"), QRect(192, 176, 121, 20));
    captionFor(QStringLiteral("存货编号："), Edit2);
    for (QLineEdit *code : {Edit1, Edit2})
        code->installEventFilter(this);
    bevel->lower();

    auto *hint = new QLabel(QStringLiteral("只要双击存货分类或存货编号输入框，即可弹出代码参照界面。"), this);
    hint->adjustSize();
    hint->move(40, 232);

    BitBtn1 = okButton(this, QPoint(80, 259));
    BitBtn2 = cancelButton(this, QPoint(277, 259));
    tabOrder({dp1, dp2, Edit1, Edit2, BitBtn1, BitBtn2});
    WindowLook::fixAndCentre(this, QSize(454, 339));

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmchhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmchhzquery::BitBtn2Click);
}

bool TFrmchhzquery::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == Edit1 || watched == Edit2)) {
        runCommand(this, [this, watched] { watched == Edit1 ? Edit1DblClick() : Edit2DblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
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
    if (lookup.exec() == QDialog::Accepted && !selch.isEmpty())
        Edit2->setText(selch.first().chid);
}

void TFrmchhzquery::BitBtn1Click()
{
    const GoodsSummaryQuery::Conditions conditions{dp1->date(), dp2->date(), Edit1->text(), Edit2->text()};
    // A refused range keeps the dialog open; past that, OK ends it whether the
    // summary ran or failed.
    const SqlCommand command = GoodsSummaryQuery::summary(conditions);
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    command.reopen(*dm->ClientDataSetchhz);
    TFrmchhzresult *result = OpenChildForm(Frmchhzresult, this);
    result->setConditions(GoodsSummaryQuery::describe(conditions));
}

void TFrmchhzquery::BitBtn2Click()
{
    reject();
}
