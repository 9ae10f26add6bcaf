/*
 * Builds the window frame shared by the classification-tree editors and keeps the tree's selection
 * tied to the derived window's rows. The constructor creates the controls, layOutTreeAndPages
 * places them, and FormShow fills the tree and fits its panel, so the layout must exist before the
 * window is shown. A selection by the operator reaches TreeView1Click through onSelectionChanged.
 * Changes made by the program run with m_quiet set, so they leave the rows and the page alone.
 */
#include "TChflTreeEditor.h"
#include "ClientDataSet.h"

#include "ChflTree.h"
#include "CommandGuard.h"
#include "DBEdit.h"
#include "Tdm.h"

#include <QFrame>
#include <QHeaderView>
#include <QScrollBar>
#include <QGridLayout>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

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
    // Whole node texts: the column as wide as its longest text, scrolled sideways when
    // the panel is narrower (every node also shows its text as a tool tip).
    TreeView1->header()->setStretchLastSection(false);
    TreeView1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    TreeView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    // A mouse click on another node raises this signal and itemClicked as well, so TreeView1Click
    // must bear running twice for one node. In TFrmch the second run finds the class already
    // fetched.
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

// Meant to run once per window, since it installs the layouts and sets m_splitter, which
// fitTreePanel uses. The edits and the list are handed over to their pages as children.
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
    // The row after the last edit takes the spare height and keeps the edits at the top: with a
    // note and five edits, the note is in row 0, the edits in 1 to 5, and row 6 stretches.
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

    auto *splitter = m_splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(SplitterWidth);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(treePanel);
    splitter->addWidget(PageControl1);
    // Extra width goes to the pages when the window grows; the tree panel keeps its size.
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
    // The selection is asked, not the current item, because Qt can have a current item that is not
    // selected. Single selection mode means there is at most one.
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTreeWidgetItem *TChflTreeEditor::rootNode() const
{
    // Null until BuildChflTree has filled the tree.
    return TreeView1->topLevelItem(0);
}

void TChflTreeEditor::BuildChflTree()
{
    StatusPanel1->setText(QStringLiteral("正在进行数据处理..."));
    // Painted at once: the build runs in this same call, so an ordinary update would appear only
    // after the work was over.
    StatusPanel1->repaint();
    const QList<ChflRow> rows = ChflTree::rowsInCodeOrder(dm->ClientDataSetchfl);
    // Set to true and then plainly to false, not restored, so quiet sections must not be nested.
    // The rebuild leaves no node selected; callers that need one select it afterwards.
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
    // An emptied selection is ignored too, so the rows of the last node stay listed.
    if (!m_quiet && selectedNode())
        TreeView1Click();
}

void TChflTreeEditor::fitTreePanel()
{
    // Measured with every node shown, then the tree folded back as it was.
    QList<QTreeWidgetItem *> folded;
    // Only closed nodes with children are noted, as expandAll changes nothing visible on the
    // others.
    for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
        if ((*it)->childCount() > 0 && !(*it)->isExpanded())
            folded.append(*it);
    TreeView1->expandAll();
    TreeView1->header()->resizeSections(QHeaderView::ResizeToContents);
    const int widest = TreeView1->header()->sectionSize(0);
    for (QTreeWidgetItem *node : std::as_const(folded))
        node->setExpanded(false);
    // The text column alone is not enough: the frame on both sides and a vertical scroll bar take
    // width from it, whether or not the bar is showing.
    const int frame = 2 * TreeView1->frameWidth() + TreeView1->verticalScrollBar()->sizeHint().width();
    const int wanted = std::max(TreePanelWidth, widest + frame);
    QList<int> sizes = m_splitter->sizes();
    // Widens only, so a panel already dragged wider is kept. With sizes 137 and 480 and 217
    // wanted, the total of 617 becomes 217 and 400; the pages never get less than 0.
    if (sizes.size() == 2 && sizes.at(0) < wanted) {
        const int total = sizes.at(0) + sizes.at(1);
        m_splitter->setSizes({wanted, std::max(0, total - wanted)});
    }
}

void TChflTreeEditor::FormShow()
{
    // The tree has to be filled before the panel is fitted, because the fit measures the node
    // texts.
    BuildChflTree();
    fitTreePanel();
    TRecordEditor::FormShow();
    showPage(1);
}

void TChflTreeEditor::rereadTree()
{
    for (ClientDataSet *set : {dm->ClientDataSetchfl, dm->ClientDataSetch}) {
        // A set that is closed, being edited or holding unsaved changes is skipped, since a
        // refresh there could cost the operator's input. After a refused goods save, the goods
        // therefore stay as typed while the classifications are read again.
        if (set->active() && set->state() == DataSetState::Browse && set->changeCount() == 0)
            set->refresh();
    }
    BuildChflTree();
    // Quietly, because in TFrmch an ordinary selection of the root would switch the goods filter
    // to "T" and turn to the list page, away from the record still being edited.
    selectNodeQuietly(rootNode());
}

void TChflTreeEditor::n_refreshClick()
{
    // Comes first because the tree is built from ClientDataSetchfl, which has to be open by then.
    openClaimedDataSets(); // whatever went while the window was open comes back
    BuildChflTree();
    selectNodeQuietly(rootNode());
}
