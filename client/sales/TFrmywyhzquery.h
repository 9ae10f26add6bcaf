#pragma once
// "业务员销售量汇总查询": a date range and optionally a salesperson code (a
// double-click opens the salesperson look-up). OK checks the range (a start after the
// end is refused and the dialog stays with every entry), fetches the summary into
// ClientDataSetywyhz, opens (or brings forward) the result window and ends the
// dialog, also when the query failed. Created once at start-up; the entries keep
// what the operator left in them.
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TFrmywyhzquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmywyhzquery(QWidget *owner = nullptr);

    QDateEdit *dp1 = nullptr;
    QDateEdit *dp2 = nullptr;
    QLineEdit *Edit1 = nullptr; // salesperson code
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

public slots:
    void Edit1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
};

extern TFrmywyhzquery *Frmywyhzquery;
