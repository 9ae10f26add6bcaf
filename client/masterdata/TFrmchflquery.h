#pragma once
// The goods classification look-up "存货分类参照": the classification tree (as the
// tree windows show it) read through a dataset of its own, so no shared set changes.
// A double-click on a classification, or a click and OK, chooses it; the root
// "存货分类" chooses nothing. Callers create it, show it modally, read chosenCode()
// and free it.
#include "LookupDialog.h"

class QTreeWidget;
class QTreeWidgetItem;

class TFrmchflquery : public LookupDialog {
    Q_OBJECT
public:
    explicit TFrmchflquery(QWidget *owner = nullptr);

    QTreeWidget *TreeView1 = nullptr;
    // The code of the chosen classification as stored; empty until one is chosen.
    QString chosenCode() const { return m_code; }

protected:
    void FormShow() override;
    bool takeChoice() override;

private:
    void TreeView1DblClick(QTreeWidgetItem *node);

    QString m_code;
};
