/*
 * Lists customers by code and name and keeps the picked code for the caller. The constructor tells
 * CodeListLookup which dataset, table and fields to use and arranges the filter, list and buttons
 * inherited from it; a choice arrives through chosen(), which puts the code into selkhid.
 */
#include "TFrmkhquery.h"

#include "LookupResults.h"
#include "Tdm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFrmkhquery::TFrmkhquery(QWidget *owner)
    : CodeListLookup({"Frmkhquery", QStringLiteral("客户代码查询 "), QSize(536, 354), true},
                     {&Tdm::ClientDataSetkh, QStringLiteral("kh"), QStringLiteral("khid"),
                      QStringLiteral("khname"), QStringLiteral("客户")},
                     owner)
{
    auto *lower = new QWidget(this);
    lower->setFixedHeight(82);
    auto *hint = new QLabel(
        QStringLiteral("只要双击所需的客户行即可完成输入。或者先单击所需的客户行，再点击OK按钮也可以。"), lower);
    hint->setWordWrap(true);
    hint->setBuddy(ListBox1);
    // The inherited buttons move to the lower panel, so that its own layout can position them
    // below the hint.
    BitBtn1->setParent(lower);
    BitBtn2->setParent(lower);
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
    layout->addWidget(Filter);
    layout->addWidget(ListBox1, 1);
    layout->addWidget(lower);
    placeOnScreen();
}

void TFrmkhquery::chosen(const QString &code)
{
    selkhid = code;
}
