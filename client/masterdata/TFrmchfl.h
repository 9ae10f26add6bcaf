#pragma once
// The goods classification editor "存货分类设置": the two-level classification as a
// tree (codes xx and xx-xxx), the single-record page with the code and the name, and
// the list page with every classification.
//
// Insert adds a top-level classification under the root or a lowest-level one under a
// top-level node; Edit changes the row of the selected node; Save checks the code's
// form and, for a new row, that no client has stored the code yet, then stores the row
// and only then updates the tree. A save the server refuses is reported and leaves the
// window editing with the tree as it was. Delete refuses a classification that still
// has goods (counted on the server, whatever any window shows) or sub-classifications.
#include "TChflTreeEditor.h"

class DBEdit;
class DBGrid;
class QLabel;

class TFrmchfl : public TChflTreeEditor {
    Q_OBJECT
public:
    explicit TFrmchfl(QWidget *owner = nullptr);

    QLabel *Label1 = nullptr; // the code format note
    DBEdit *DBEdit1 = nullptr; // chflid
    DBEdit *DBEdit2 = nullptr; // chflname
    DBGrid *DBGrid1 = nullptr;

    // Set afresh by every Insert and Edit.
    QTreeWidgetItem *ParentNode = nullptr;
    QTreeWidgetItem *EditNode = nullptr;
    bool InsertMode = false;

protected:
    void FormCreate();
    QString refusedSaveMessage(int refusedCount) const override;

protected slots:
    void TreeView1Click() override;
    void n_insertClick() override;
    void n_editClick() override;
    void n_saveClick() override;
    void n_deleteClick() override;

private:
    // Makes the row of the node's code current and sets the code edit's mask for it.
    void makeRowCurrent(const QString &code, const QString &mask);
    void deleteRowOf(QTreeWidgetItem *node);
    int goodsCount(const QString &chflid) const;
};

// The open classification editor, set by OpenChildForm; nullptr when none is open.
extern TFrmchfl *Frmchfl;
