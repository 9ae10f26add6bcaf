#pragma once
// The goods code look-up "存货代码查询": the goods of ClientDataSetch (as its filter
// lets them through) in a grid where the operator selects one row with a click and
// adds or removes rows with Ctrl and a click. OK fills selch with the selected goods
// in grid order and closes; a double-click only selects. Creating the dialog empties
// selch, so a cancelled look-up leaves it empty. Callers create it, show it modally
// and free it.
#include <QDialog>

class DBGrid;
class QPushButton;

class TfrmClbm_Fzlr : public QDialog {
    Q_OBJECT
public:
    explicit TfrmClbm_Fzlr(QWidget *owner = nullptr);

    DBGrid *DBGrid1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

protected:
    void FormCreate();

private slots:
    void BitBtn1Click();
};
