#include "TFrmywyquery.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "EditorLook.h"
#include "LookupItems.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

TFrmywyquery *Frmywyquery = nullptr;

TFrmywyquery::TFrmywyquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmywyquery"));
    setWindowTitle(QStringLiteral("业务员代码查询"));
    setFont(EditorLook::windowFont());

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("业务员"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setGeometry(83, 24, 369, 201);

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(151, 264, 75, 25);
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(311, 264, 75, 25);
    WindowLook::fixAndCentre(this, QSize(536, 348));

    connectCommand(ListBox1, &QListWidget::itemDoubleClicked, this, &TFrmywyquery::ListBox1DblClick);
    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmywyquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmywyquery::BitBtn2Click);
}

void TFrmywyquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void TFrmywyquery::FormShow()
{
    ListBox1->clear();
    ClientDataSet *salespersons = dm->ClientDataSetywy;
    salespersons->setActive(false);
    salespersons->setCommandText(QStringLiteral("select * from ywy"));
    salespersons->setActive(true);
    ListBox1->addItems(
        LookupItems::itemsOf(*salespersons, QStringLiteral("ywyid"), QStringLiteral("ywyname")));
}

void TFrmywyquery::chooseSelected()
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    if (selected.isEmpty())
        return; // nothing chosen: nothing is written
    if (m_codeEdit)
        m_codeEdit->setText(LookupItems::codeOfItem(selected.first()->text()));
    accept();
}

void TFrmywyquery::ListBox1DblClick()
{
    chooseSelected();
}

void TFrmywyquery::BitBtn1Click()
{
    chooseSelected();
}

void TFrmywyquery::BitBtn2Click()
{
    reject();
}
