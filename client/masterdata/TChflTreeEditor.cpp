#include "TChflTreeEditor.h"

#include "ChflTree.h"
#include "CommandGuard.h"
#include "DBEdit.h"
#include "Tdm.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const int TreePanelWidth = 137;
const int SplitterWidth = 3;
const int TreeIndent = 19;
const int StatusPanelWidth = 50;
} // namespace

TChflTreeEditor::TChflTreeEditor(QWidget *parent)
    : TRecordEditor(parent)
{
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(ChflTree::RootText);
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(TreeIndent);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    connectCommand(TreeView1, &QTreeWidget::itemSelectionChanged, this, &TChflTreeEditor::onSelectionChanged);
    // A click on the node already selected makes its row current again as well.
    connectCommand(TreeView1, &QTreeWidget::itemClicked, this, [this] { TreeView1Click(); });
    setNavigationControl(TreeView1);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("单张"));
    PageControl1->addTab(TabSheet2, QStringLiteral("列表"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(StatusPanelWidth);
    StatusBar1->addWidget(StatusPanel1);
}

void TChflTreeEditor::layOutTreeAndPages(const QString &note, const QList<LabelledEdit> &edits, QWidget *list)
{
    auto *single = new QGridLayout(TabSheet1);
    single->setContentsMargins(24, 16, 24, 16);
    single->setVerticalSpacing(12);
    int row = 0;
    if (!note.isEmpty()) {
        auto *noteLabel = new QLabel(note, TabSheet1);
        noteLabel->setObjectName(QStringLiteral("FormatNote"));
        single->addWidget(noteLabel, row++, 0, 1, 2);
    }
    for (const LabelledEdit &labelled : edits) {
        single->addWidget(labelFor(labelled.caption, labelled.edit, TabSheet1), row, 0,
                          Qt::AlignRight | Qt::AlignVCenter);
        labelled.edit->setParent(TabSheet1);
        single->addWidget(labelled.edit, row++, 1);
    }
    single->setColumnStretch(1, 1);
    single->setRowStretch(row, 1);

    auto *listLayout = new QVBoxLayout(TabSheet2);
    listLayout->setContentsMargins(0, 0, 0, 0);
    list->setParent(TabSheet2);
    listLayout->addWidget(list);

    auto *treePanel = new QFrame(this);
    treePanel->setObjectName(QStringLiteral("TreePanel"));
    auto *treeLayout = new QVBoxLayout(treePanel);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(TreeView1);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(SplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(treePanel);
    splitter->addWidget(PageControl1);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({TreePanelWidth, 1000});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buttonBar());
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusBar1);
}

QTreeWidgetItem *TChflTreeEditor::selectedNode() const
{
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem *TChflTreeEditor::rootNode() const
{
    return TreeView1->topLevelItem(0);
}

void TChflTreeEditor::BuildChflTree()
{
    StatusPanel1->setText(QStringLiteral("正在进行数据处理..."));
    StatusPanel1->repaint();
    const QList<ChflRow> rows = ChflTree::rowsInCodeOrder(dm->ClientDataSetchfl);
    m_quiet = true; // clearing the tree drops the selection: no node was picked
    ChflTree::build(TreeView1, rows)->setExpanded(true); // the top-level classifications in view
    m_quiet = false;
    StatusPanel1->clear();
    StatusPanel1->repaint();
}

void TChflTreeEditor::selectNodeQuietly(QTreeWidgetItem *node)
{
    m_quiet = true;
    TreeView1->setCurrentItem(node);
    m_quiet = false;
}

void TChflTreeEditor::showPage(int index)
{
    PageControl1->setCurrentIndex(index);
}

void TChflTreeEditor::onSelectionChanged()
{
    if (!m_quiet && selectedNode())
        TreeView1Click();
}

void TChflTreeEditor::FormShow()
{
    BuildChflTree();
    TRecordEditor::FormShow();
    showPage(1);
}

void TChflTreeEditor::n_refreshClick()
{
    BuildChflTree();
    selectNodeQuietly(rootNode());
}
