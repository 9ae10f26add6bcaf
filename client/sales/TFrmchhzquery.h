#pragma once
// "存货销售量汇总查询": a date range, and optionally a goods classification (a
// double-click opens the classification look-up) or a goods code (a double-click
// opens the goods look-up). OK checks the range (a start after the end is refused
// and the dialog stays with every entry), fetches the summary into
// ClientDataSetchhz, opens (or brings forward) the result window and ends the
// dialog, also when the query failed. Created once at start-up; the entries keep
// what the operator left in them.
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TFrmchhzquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmchhzquery(QWidget *owner = nullptr);

    QDateEdit *dp1 = nullptr;
    QDateEdit *dp2 = nullptr;
    QLineEdit *Edit1 = nullptr; // goods classification
    QLineEdit *Edit2 = nullptr; // goods code
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

public slots:
    void Edit1DblClick();
    void Edit2DblClick();
    void BitBtn1Click();
    void BitBtn2Click();
};

extern TFrmchhzquery *Frmchhzquery;
