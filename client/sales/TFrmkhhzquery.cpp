#include "TFrmkhhzquery.h"

#include "CommandGuard.h"
#include "CustomerSummaryQuery.h"
#include "EditorLook.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "TFrmkhhzresult.h"
#include "TFrmkhquery.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

TFrmkhhzquery *Frmkhhzquery = nullptr;

using namespace QueryDialogLook;

TFrmkhhzquery::TFrmkhhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmkhhzquery"));
    setWindowTitle(QStringLiteral("客户销售量汇总查询"));
    EditorLook::applyWindowLook(this);

    auto *heading = new QLabel(QStringLiteral("客户销售量汇总查询条件选择"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    heading->adjustSize();
    heading->move(128, 32);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(32, 72, 385, 121);

    dp1 = datePicker(this, QStringLiteral("dp1"), QPoint(144, 96));
    dp2 = datePicker(this, QStringLiteral("dp2"), QPoint(272, 98));
    captionFor(QStringLiteral("业务日期："), dp1);
    between(QStringLiteral("-------"), dp1, dp2);
    Edit1 = edit(this, QStringLiteral("Edit1"), QRect(192, 144, 121, 20));
    captionFor(QStringLiteral("客户编号："), Edit1);
    Edit1->installEventFilter(this);
    bevel->lower();

    auto *hint = new QLabel(QStringLiteral("只要双击客户编号输入框，即可弹出代码参照界面。"), this);
    hint->adjustSize();
    hint->move(40, 200);

    BitBtn1 = okButton(this, QPoint(80, 227));
    BitBtn2 = cancelButton(this, QPoint(277, 227));
    tabOrder({dp1, dp2, Edit1, BitBtn1, BitBtn2});
    WindowLook::fixAndCentre(this, QSize(454, 307));

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmkhhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmkhhzquery::BitBtn2Click);
}

void TFrmkhhzquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

bool TFrmkhhzquery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
        runCommand(this, [this] { Edit1DblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmkhhzquery::FormShow()
{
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
    const QString khid = Edit1->text();
    CustomerSummaryQuery::summary(dp1->date(), dp2->date(), khid).reopen(*dm->ClientDataSethz);
    TFrmkhhzresult *result = OpenChildForm(Frmkhhzresult, this);
    result->setConditions(CustomerSummaryQuery::describe(dp1->date(), dp2->date(), khid));
}
