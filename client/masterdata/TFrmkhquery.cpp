#include "TFrmkhquery.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "EditorLook.h"
#include "LookupItems.h"
#include "LookupResults.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmkhquery::TFrmkhquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmkhquery"));
    setWindowTitle(QStringLiteral("客户代码查询 "));
    setFont(EditorLook::windowFont());

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("客户"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    auto *lower = new QWidget(this);
    lower->setFixedHeight(82);
    auto *hint = new QLabel(
        QStringLiteral("只要双击所需的客户行即可完成输入。或者先单击所需的客户行，再点击OK按钮也可以。"), lower);
    hint->setWordWrap(true);
    hint->setBuddy(ListBox1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), lower);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), lower);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addSpacing(24);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    auto *lowerLayout = new QVBoxLayout(lower);
    lowerLayout->addWidget(hint);
    lowerLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(lower);
    WindowLook::fixAndCentre(this, QSize(536, 354));

    connectCommand(ListBox1, &QListWidget::itemDoubleClicked, this, &TFrmkhquery::ListBox1DblClick);
    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmkhquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmkhquery::BitBtn2Click);
}

void TFrmkhquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void TFrmkhquery::FormShow()
{
    ListBox1->clear();
    ClientDataSet *customers = dm->ClientDataSetkh;
    customers->setActive(false);
    customers->setCommandText(QStringLiteral("select * from kh"));
    customers->setActive(true);
    ListBox1->addItems(LookupItems::itemsOf(*customers, QStringLiteral("khid"), QStringLiteral("khname")));
    customers->setActive(false);
}

void TFrmkhquery::chooseSelected()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return; // nothing chosen in this showing: no OK
    selkhid = LookupItems::codeOfItem(selected.first()->text());
    accept();
}

void TFrmkhquery::ListBox1DblClick()
{
    chooseSelected();
}

void TFrmkhquery::BitBtn1Click()
{
    chooseSelected();
}

void TFrmkhquery::BitBtn2Click()
{
    reject();
}
