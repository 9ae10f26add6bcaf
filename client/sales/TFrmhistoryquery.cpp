/*
 * Collects the conditions for a search of the change history and hands them to TFrmhistoryresult.
 * The constructor builds the whole form; each showing by the program then refills the operator
 * list through showEvent and FormShow. On OK, conditions() turns the controls into one
 * HistoryQuery::Conditions, the range is checked, and showHistory runs the query and opens the
 * window.
 */
#include "TFrmhistoryquery.h"

#include "CommandGuard.h"
#include "DateText.h"
#include "EditorLook.h"
#include "OperatorNames.h"
#include "QueryDialogLook.h"
#include "TFrmhistoryresult.h"
#include "WindowLook.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

TFrmhistoryquery *Frmhistoryquery = nullptr;

using namespace QueryDialogLook;

namespace {
QComboBox *comboBox(QWidget *parent, const QString &objectName, const QRect &geometry)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setGeometry(geometry);
    return box;
}
} // namespace

TFrmhistoryquery::TFrmhistoryquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmhistoryquery"));
    setWindowTitle(QStringLiteral("修改记录查询"));
    EditorLook::applyWindowLook(this);

    auto *heading = new QLabel(QStringLiteral("修改记录查询条件选择"), this);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    heading->adjustSize();
    heading->move(144, 32);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Box);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(32, 72, 385, 171);

    // The history starts today for a new database: the range starts on today.
    dp1 = datePicker(this, QStringLiteral("dp1"), QPoint(144, 92));
    dp2 = datePicker(this, QStringLiteral("dp2"), QPoint(272, 92));
    dp1->setDate(QDate::currentDate());
    dp2->setDate(QDate::currentDate());
    captionFor(QStringLiteral("修改日期："), dp1);
    between(QStringLiteral("-------"), dp1, dp2);
    ComboBox1 = comboBox(this, QStringLiteral("ComboBox1"), QRect(144, 128, 121, 20));
    ComboBox1->setEditable(true);
    // Text typed here serves as a condition only; without this policy, Enter would add it to the
    // drop-down list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    captionFor(QStringLiteral("操作员："), ComboBox1);
    Edit1 = edit(this, QStringLiteral("Edit1"), QRect(144, 164, 121, 20));
    captionFor(QStringLiteral("销售发票号："), Edit1);
    ComboBox2 = comboBox(this, QStringLiteral("ComboBox2"), QRect(144, 200, 121, 20));
    // The empty item data becomes an empty tablename in conditions(), which stands for every
    // table; the items below carry the table name as data and show the caption.
    ComboBox2->addItem(QStringLiteral("（全部）"), QString());
    for (const auto &[table, caption] : HistoryQuery::tables())
        ComboBox2->addItem(caption, table);
    captionFor(QStringLiteral("表："), ComboBox2);
    // Puts the frame beneath its sibling widgets, so it doesn't cover the controls and captions
    // standing inside it.
    bevel->lower();

    BitBtn1 = okButton(this, QPoint(80, 259));
    BitBtn2 = cancelButton(this, QPoint(277, 259));
    tabOrder({dp1, dp2, ComboBox1, Edit1, ComboBox2, BitBtn1, BitBtn2});
    WindowLook::fixAndCentre(this, QSize(454, 307));

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmhistoryquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmhistoryquery::BitBtn2Click);
}

void TFrmhistoryquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; the list is refilled only when the program itself shows the dialog.
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void TFrmhistoryquery::FormShow()
{
    OperatorNames::refill(ComboBox1);
}

HistoryQuery::Conditions TFrmhistoryquery::conditions() const
{
    HistoryQuery::Conditions c;
    c.from = dp1->date();
    c.to = dp2->date();
    // currentText() covers a picked operator and a typed one alike, since the box is editable.
    c.username = ComboBox1->currentText();
    c.xsdid = Edit1->text();
    c.tablename = ComboBox2->currentData().toString();
    return c;
}

void TFrmhistoryquery::BitBtn1Click()
{
    const HistoryQuery::Conditions typed = conditions();
    // A refused range keeps the dialog open; past that, OK ends it whether the query
    // ran or failed.
    DateText::checkRange(typed.from, typed.to);
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    TFrmhistoryresult::showHistory(typed, this);
}

void TFrmhistoryquery::BitBtn2Click()
{
    reject();
}
