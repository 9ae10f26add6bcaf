#pragma once
// "销售发票明细查询": the conditions of the sales-order list. Every showing refills the
// operator drop-down. OK runs the totals and the list query, clears every entry but
// the dates, opens (or brings forward) the result window and ends the dialog; a
// failed query ends the dialog too, with the entries kept and no result window.
// Created once at start-up; lives for the whole run.
#include <QDialog>

#include "SalesListQuery.h"

class ClientDataSet;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrmxsdquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmxsdquery(QWidget *owner = nullptr);

    QLabel *Label1 = nullptr; // title
    QFrame *Panel1 = nullptr;
    QDateEdit *dp1 = nullptr;
    QDateEdit *dp2 = nullptr;
    QLineEdit *Edit3 = nullptr;  // invoice number from
    QLineEdit *Edit4 = nullptr;  // invoice number to
    QLineEdit *Edit5 = nullptr;  // customer code
    QComboBox *ComboBox1 = nullptr; // operator
    QLineEdit *Edit8 = nullptr;  // quantity from
    QLineEdit *Edit9 = nullptr;  // quantity to
    QLineEdit *Edit7 = nullptr;  // goods code
    QLineEdit *Edit6 = nullptr;  // salesperson code
    QLineEdit *Edit10 = nullptr; // amount from
    QLineEdit *Edit11 = nullptr; // amount to
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // The entries as they stand.
    SalesListEntries entries() const;

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runQuery();
    void clearEntries();
};

extern TFrmxsdquery *Frmxsdquery;
