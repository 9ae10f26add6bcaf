#pragma once
// The goods code look-up "存货代码查询": every goods row as stored when the dialog
// is created, read through a dataset of its own on the goods provider (so the goods
// editor's filter, cursor and pending record stay as they are), in a grid where the operator selects one row with a click and
// adds or removes rows with Ctrl and a click. OK fills selch with the selected goods
// in grid order and closes; a double-click only selects. Creating the dialog empties
// selch, so a cancelled look-up leaves it empty. Callers create it, show it modally
// and free it.
#include "LookupDialog.h"

class ClientDataSet;
class DataSource;
class DBGrid;
class QLineEdit;

class TfrmClbm_Fzlr : public LookupDialog {
    Q_OBJECT
public:
    explicit TfrmClbm_Fzlr(QWidget *owner = nullptr);

    DBGrid *DBGrid1 = nullptr;
    // The beginning of a goods code or name: the grid shows the goods that match,
    // searched at the server a packet at a time.
    QLineEdit *Filter = nullptr;

protected:
    void FormCreate();
    // selch from the selected rows, in grid order (empty without a selection); OK.
    bool takeChoice() override;

private:
    void search(const QString &typed);
    ClientDataSet *m_goods = nullptr;
    DataSource *m_source = nullptr;
};
