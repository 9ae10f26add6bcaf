/*
 * Offers the classification tree for picking one code. On showing, a temporary dataset fetches the
 * rows and ChflTree builds the nodes from them. takeChoice turns the current node into m_code,
 * which the caller reads through chosenCode(); a double-click accepts the dialog only if
 * takeChoice succeeds.
 */
#include "TFrmchflquery.h"

#include "ChflCode.h"
#include "ChflTree.h"
#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "Tdm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TFrmchflquery::TFrmchflquery(QWidget *owner)
    : LookupDialog({"Frmchflquery", QStringLiteral("存货分类参照"), QSize(320, 380), false}, owner)
{
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setAccessibleName(QStringLiteral("存货分类"));
    TreeView1->setHeaderHidden(true);
    connectCommand(TreeView1, &QTreeWidget::itemDoubleClicked, this,
                   [this](QTreeWidgetItem *node, int) { TreeView1DblClick(node); });

    auto *hint = new QLabel(QStringLiteral("双击存货分类即可选中。"), this);
    hint->setBuddy(TreeView1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(hint, 1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TreeView1, 1);
    layout->addLayout(buttons);
    placeOnScreen();
}

// The dataset lives only for this call. Its values are copied into a list of rows, so the tree
// does not depend on it afterwards.
void TFrmchflquery::FormShow()
{
    ClientDataSet rows;
    rows.setProviderName(QStringLiteral("DataSetProviderhz"));
    rows.setRemoteServer(dm->SocketConnection1);
    rows.setCommandText(QStringLiteral("select chflid, chflname from chfl order by chflid"));
    rows.open();
    QList<ChflRow> classifications;
    for (int row = 0; row < rows.visibleRowCount(); ++row)
        classifications.append({rows.valueAt(row, 0).toString(), rows.valueAt(row, 1).toString()});
    QTreeWidgetItem *root = ChflTree::build(TreeView1, classifications);
    TreeView1->expandAll();
    // The root starts as the current item, so confirming at once chooses nothing: takeChoice
    // refuses level 0.
    TreeView1->setCurrentItem(root);
}

bool TFrmchflquery::takeChoice()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || ChflTree::levelOf(node) == 0)
        return false;
    m_code = ChflCode::codeOfNodeText(node->text(0));
    return true;
}

void TFrmchflquery::TreeView1DblClick(QTreeWidgetItem *node)
{
    // takeChoice reads the current item, so the double-clicked node is made current first.
    TreeView1->setCurrentItem(node);
    if (takeChoice())
        accept();
}
