#pragma once
// The classification tree both tree windows show: a root "存货分类" that stands for
// no row, one node per top-level classification under it, and under each top-level
// node its lowest-level classifications. Rows arrive in ascending code order, so a
// top-level code comes before every code that begins with it and siblings stand in
// code order. A lowest-level row lands under the last top-level node before it (its
// own, when that row exists); one with no top-level row before it at all has no node
// to hang under and is left out, like a row whose code is neither 2 nor 6 long.
// Every node shows image 0 of the window's images, image 1 while selected.
#include <QIcon>
#include <QList>
#include <QString>

class ClientDataSet;
class QTreeWidget;
class QTreeWidgetItem;

struct ChflRow {
    QString code; // chflid as stored
    QString name; // chflname
};

namespace ChflTree {

inline const QString RootText = QStringLiteral("存货分类");

// The classification rows of the open dataset in ascending code order. Orders the
// dataset by chflid (as the windows keep it) without moving its current row.
QList<ChflRow> rowsInCodeOrder(ClientDataSet *classifications);

// Replaces every node of the tree with the root and the nodes of rows; returns the root.
QTreeWidgetItem *build(QTreeWidget *tree, const QList<ChflRow> &rows);

// 0 for the root, 1 for a top-level node, 2 for a lowest-level node.
int levelOf(const QTreeWidgetItem *node);

// A node of the given text, with the tree's images.
QTreeWidgetItem *makeNode(const QString &text);

// Image 0 (a closed folder), with image 1 (an open one) for the selected state.
QIcon nodeIcon();

} // namespace ChflTree
