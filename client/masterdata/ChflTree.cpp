/*
 * Turns the classification dataset into a tree widget. rowsInCodeOrder sorts and copies the rows,
 * and build makes one pass over them, relying on that order to place each lowest-level row under
 * the top-level row before it. ChflCode decides the levels and the node texts, and makeNode gives
 * every node the same icon and a tooltip.
 */
#include "ChflTree.h"

#include "ChflCode.h"
#include "ClientDataSet.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>

namespace ChflTree {

QList<ChflRow> rowsInCodeOrder(ClientDataSet *classifications)
{
    // Must come before the reads: valueAt takes row positions, and build depends on their being in
    // code order.
    classifications->setIndexFieldNames(QStringLiteral("chflid"));
    const int codeField = classifications->fieldByName(QStringLiteral("chflid"))->index();
    const int nameField = classifications->fieldByName(QStringLiteral("chflname"))->index();
    // Read by position: walking the cursor would move every bound control along.
    const int count = classifications->visibleRowCount();
    QList<ChflRow> rows;
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.append(ChflRow{classifications->valueAt(row, codeField).toString(),
                            classifications->valueAt(row, nameField).toString()});
    return rows;
}

QIcon nodeIcon()
{
    // Built on the first call and then shared by all nodes; it needs the application's style, so a
    // QApplication must exist by then.
    static const QIcon icon = [] {
        QStyle *style = QApplication::style();
        QIcon both;
        const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
        const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
        for (const QSize &size : {QSize(16, 16), QSize(32, 32)}) {
            both.addPixmap(closed.pixmap(size), QIcon::Normal);
            both.addPixmap(open.pixmap(size), QIcon::Selected);
        }
        return both;
    }();
    return icon;
}

QTreeWidgetItem *makeNode(const QString &text)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    node->setIcon(0, nodeIcon());
    node->setToolTip(0, text); // the whole text, however narrow the panel
    return node;
}

QTreeWidgetItem *build(QTreeWidget *tree, const QList<ChflRow> &rows)
{
    // clear() deletes the old items, so node pointers kept from an earlier build are no longer
    // valid.
    tree->clear();
    QTreeWidgetItem *root = makeNode(RootText);
    // Children are gathered first and added in one go per parent, and the root joins
    // the tree only when complete: one model change instead of thousands.
    QList<QTreeWidgetItem *> topNodes;
    // Runs parallel to topNodes: entry i holds the children of top node i. Rows 01, 01-001,
    // 01-002, 02 give two entries, with two children and none.
    QList<QList<QTreeWidgetItem *>> lowestNodes;
    for (const ChflRow &row : rows) {
        switch (ChflCode::levelOf(row.code)) {
        case ChflCode::Level::Top:
            topNodes.append(makeNode(ChflCode::nodeText(row.code, row.name)));
            lowestNodes.append(QList<QTreeWidgetItem *>());
            break;
        case ChflCode::Level::Lowest:
            // Without a top-level row so far there is no last list to append to, so the row is
            // skipped.
            if (!topNodes.isEmpty())
                lowestNodes.last().append(makeNode(ChflCode::nodeText(row.code, row.name)));
            break;
        case ChflCode::Level::None:
            break;
        }
    }
    for (qsizetype i = 0; i < topNodes.size(); ++i)
        topNodes.at(i)->addChildren(lowestNodes.at(i));
    root->addChildren(topNodes);
    tree->addTopLevelItem(root);
    return root;
}

int levelOf(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *up = node->parent(); up; up = up->parent())
        ++level;
    return level;
}

} // namespace ChflTree
