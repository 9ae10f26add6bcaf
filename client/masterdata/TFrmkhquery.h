#pragma once
// The customer code look-up "客户代码查询 ": lists every customer as "code name";
// a double-click on a customer, or a click and OK, puts its code into selkhid and
// ends the dialog with OK. Cancel leaves selkhid as it was. Each caller creates the
// dialog, shows it modally and frees it.
//
// Showing it re-opens ClientDataSetkh on every customer and closes it again, so a
// customer editor open at the same time shows no list until it is reopened.
#include <QDialog>

class QListWidget;
class QListWidgetItem;
class QPushButton;

class TFrmkhquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmkhquery(QWidget *owner = nullptr);

    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

protected:
    void FormShow();
    void showEvent(QShowEvent *event) override;

private slots:
    void ListBox1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    // Takes the selected customer; with none selected the dialog stays open.
    void chooseSelected();
};
