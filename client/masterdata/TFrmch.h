#pragma once
// The goods editor "存货档案设置": the classification tree on the left, the goods of
// the selected lowest-level classification in the list, the current goods row on the
// single-record page. Only the goods of the selected classification are fetched: the
// classification code travels as a bound parameter. Goods are added only under a
// lowest-level classification, whose
// code the window fills in itself (DBEdit5 is never editable). A save the server
// refuses (a goods code already taken) is reported and leaves the window editing.
// Goods that any sales-order line uses cannot be deleted.
#include "TChflTreeEditor.h"

class DBEdit;
class DBGrid;

class TFrmch : public TChflTreeEditor {
    Q_OBJECT
public:
    explicit TFrmch(QWidget *owner = nullptr);

    DBEdit *DBEdit1 = nullptr; // chid
    DBEdit *DBEdit2 = nullptr; // chname
    DBEdit *DBEdit3 = nullptr; // ggxh
    DBEdit *DBEdit4 = nullptr; // jldw
    DBEdit *DBEdit5 = nullptr; // chflid, filled in by Insert
    DBGrid *DBGrid1 = nullptr;

    // The list filter of a node: its own code for a lowest-level node; "T", which no
    // classification has, for the root and top-level nodes.
    static QString filterFor(int nodeLevel, const QString &nodeText);
    // The classification whose goods a node lists: as filterFor, without the quoting.
    static QString classOf(int nodeLevel, const QString &nodeText);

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
    int salesLineCount(const QString &chid) const;
    // Fetches the goods of one classification unless they are what the set holds.
    void fetchGoodsOf(const QString &chflid);
    // The classification whose goods the set was last fetched for; null when the set
    // was already open with other rows.
    QString m_fetchedClass;
};

// The open goods editor, set by OpenChildForm; nullptr when none is open.
extern TFrmch *Frmch;
