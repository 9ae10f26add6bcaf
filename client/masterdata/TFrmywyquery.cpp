/*
 * Lists salespersons by code and name and writes the picked code into the edit named by
 * setCodeEdit.
 */
#include "TFrmywyquery.h"

#include "Tdm.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

TFrmywyquery *Frmywyquery = nullptr;

TFrmywyquery::TFrmywyquery(QWidget *owner)
    : CodeListLookup({"Frmywyquery", QStringLiteral("业务员代码查询"), QSize(536, 348), true},
                     {&Tdm::ClientDataSetywy, QStringLiteral("ywy"), QStringLiteral("ywyid"),
                      QStringLiteral("ywyname"), QStringLiteral("业务员")},
                     owner)
{
    ListBox1->setGeometry(83, 24, 369, 201);
    Filter->setGeometry(83, 2, 369, 20);
    BitBtn1->setGeometry(151, 264, 75, 25);
    BitBtn2->setGeometry(311, 264, 75, 25);
    placeOnScreen();
}

void TFrmywyquery::chosen(const QString &code)
{
    // m_codeEdit is a QPointer, so it turns null when the edit is destroyed, and the choice is
    // then dropped.
    if (m_codeEdit)
        m_codeEdit->setText(code);
}
