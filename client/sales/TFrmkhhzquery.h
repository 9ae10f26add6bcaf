#pragma once
// "客户销售量汇总查询": a date range and an optional customer code (a double-click on
// the code opens the customer look-up). OK fetches the summary into ClientDataSethz,
// opens (or brings forward) the result window and ends the dialog, also when the
// query failed. Created once at start-up; every showing empties the customer code.
#include <QDialog>

class QDateEdit;
class QLineEdit;
class QPushButton;

class TFrmkhhzquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmkhhzquery(QWidget *owner = nullptr);

    QDateEdit *dp1 = nullptr;
    QDateEdit *dp2 = nullptr;
    QLineEdit *Edit1 = nullptr; // customer code
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

public slots:
    void FormShow();
    void Edit1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void runSummary();
};

extern TFrmkhhzquery *Frmkhhzquery;
