#pragma once
// The record editor with the classification tree on its left: the goods
// classification editor and the goods editor. Left, a panel 137 pixels wide with
// TreeView1 and a 3-pixel splitter; right, PageControl1 with the single-record page
// "单张" (index 0) and the list page "列表" (index 1); at the bottom StatusBar1 with
// one 50-pixel panel, where building the tree says what it is doing.
//
// The tree is built from the rows of ClientDataSetchfl the client already holds and
// is disabled while editing. A node carries nothing but its text. The node the
// windows act on is the selected one; whenever the operator selects another node,
// by mouse or keyboard, TreeView1Click runs, so the window's rows always follow the
// node that Insert, Edit and Delete will act on.
#include "TRecordEditor.h"

class QLabel;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TChflTreeEditor : public TRecordEditor {
    Q_OBJECT
public:
    QTreeWidget *TreeView1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr; // "单张"
    QWidget *TabSheet2 = nullptr; // "列表"
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel1 = nullptr; // the status bar's first panel

    // The selected node, or nullptr before the operator picked one.
    QTreeWidgetItem *selectedNode() const;
    QTreeWidgetItem *rootNode() const;

protected:
    explicit TChflTreeEditor(QWidget *parent = nullptr);

    // Lays the window out: the bar, tree | pages, the status bar. The single-record
    // page shows the note (when not empty) above the labelled edits.
    void layOutTreeAndPages(const QString &note, const QList<LabelledEdit> &edits, QWidget *list);

    // Rebuilds the tree from ClientDataSetchfl, saying so in the status bar meanwhile.
    void BuildChflTree();
    // After the server refused a change the tree relied on: fetches the classification
    // rows again (and the goods, unless they hold pending changes), rebuilds the tree
    // and selects its root.
    void rereadTree();
    // Selects a node as the program, without running TreeView1Click.
    void selectNodeQuietly(QTreeWidgetItem *node);
    void showPage(int index);

    void FormShow() override;

protected slots:
    virtual void TreeView1Click() = 0;
    // Rebuilds the tree from the rows the client holds and selects the root.
    void n_refreshClick() override;

private:
    void onSelectionChanged();
    // Widens the tree panel (never below its designed width) so the longest node
    // text shows whole, expanded or not.
    void fitTreePanel();
    QSplitter *m_splitter = nullptr;
    bool m_quiet = false;
};
