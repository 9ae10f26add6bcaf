#pragma once
// "修改记录查询": the conditions of the change history: a range of days, the operator
// (the drop-down lists the stored operators, refilled at each showing; empty: every
// operator), an invoice number (empty: every record) and a table ("（全部）": every
// table). OK checks the range (a start after the end is refused and the dialog stays
// with every entry), shows the changes in the result window and ends the dialog, also
// when the query failed. Created once at start-up; the entries keep what the operator
// left in them.
#include "HistoryQuery.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

class TFrmhistoryquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmhistoryquery(QWidget *owner = nullptr);

    QDateEdit *dp1 = nullptr;
    QDateEdit *dp2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // operator
    QLineEdit *Edit1 = nullptr;     // invoice number
    QComboBox *ComboBox2 = nullptr; // table
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // The entries as they stand.
    HistoryQuery::Conditions conditions() const;

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFrmhistoryquery *Frmhistoryquery;
