#include "TFrmywyhzquery.h"

#include "CommandGuard.h"
#include "EditorLook.h"
#include "OpenChildForm.h"
#include "QueryDialogLook.h"
#include "SalespersonSummaryQuery.h"
#include "TFrmywyhzresult.h"
#include "TFrmywyquery.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

TFrmywyhzquery *Frmywyhzquery = nullptr;

using namespace QueryDialogLook;

TFrmywyhzquery::TFrmywyhzquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmywyhzquery"));
    setWindowTitle(QStringLiteral("业务员销售量汇总查询"));
    EditorLook::applyWindowLook(this);

    auto *heading = new QLabel(QStringLiteral("业务员销售量汇总查询条件选择"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    heading->adjustSize();
    heading->move(120, 32);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(32, 72, 385, 121);

    dp1 = datePicker(this, QStringLiteral("dp1"), QPoint(144, 96));
    dp2 = datePicker(this, QStringLiteral("dp2"), QPoint(272, 96));
    captionFor(QStringLiteral("业务日期："), dp1);
    between(QStringLiteral("-------"), dp1, dp2);
    Edit1 = edit(this, QStringLiteral("Edit1"), QRect(192, 144, 121, 20));
    captionFor(QStringLiteral("业务员编号："), Edit1);
    Edit1->installEventFilter(this);
    bevel->lower();

    auto *hint = new QLabel(QStringLiteral("只要双击业务员编号输入框，即可弹出代码参照界面。"), this);
    hint->adjustSize();
    hint->move(40, 200);

    BitBtn1 = okButton(this, QPoint(80, 227));
    BitBtn2 = cancelButton(this, QPoint(277, 227));
    tabOrder({dp1, dp2, Edit1, BitBtn1, BitBtn2});
    WindowLook::fixAndCentre(this, QSize(454, 307));

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmywyhzquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmywyhzquery::BitBtn2Click);
}

bool TFrmywyhzquery::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::MouseButtonDblClick) {
        runCommand(this, [this] { Edit1DblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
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
    command.reopen(*dm->ClientDataSetywyhz);
    TFrmywyhzresult *result = OpenChildForm(Frmywyhzresult, this);
    result->setConditions(SalespersonSummaryQuery::describe(dp1->date(), dp2->date(), ywyid));
}

void TFrmywyhzquery::BitBtn2Click()
{
    reject();
}
