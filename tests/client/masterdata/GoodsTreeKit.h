#pragma once
// What the classification and goods editor tests share: the classifications, goods
// and one stored invoice line they start from, and the operator's ways of picking a
// tree node.
#include "MasterDataKit.h"

#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;

namespace goodskit {

// Classifications 01 饮料 (01-001 碳酸饮料, 01-002 果汁), 02 五金 (02-001 工具), 03 杂货
// (no sub-classification) and "1234" (a code of no level); goods G01..G04 and the
// long-coded goods under 01-001, T01 扳手 under 02-001; invoice X001 with one line
// of G02. Puts these back in the database and resets the shared datasets.
void reseed(kit::MasterDataKit &kit);

// The tree as indented text: one line per node, two blanks per level.
QStringList outline(QTreeWidget *tree);
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text);
// Clicks the node with the mouse, opening its parents first as the operator would.
void clickNode(QTreeWidget *tree, const QString &text);
// Moves the selection to the node with the keyboard from the selected node.
void arrowDown(QTreeWidget *tree);
void click(QToolButton *button);

} // namespace goodskit
