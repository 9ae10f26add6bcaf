// The classification code rules and the tree built from classification rows, without
// a window or a server.
#include "ChflCode.h"
#include "ChflTree.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

namespace {

// The tree as indented text: one line per node, two blanks per level.
QStringList outline(QTreeWidget *tree)
{
    QStringList lines;
    // The lambda is held in a std::function captured by reference, because a plain lambda has no
    // name by which it could call itself. A node's own line is added before its children's, so the
    // list reads top to bottom as the tree does: depth 0 gives no blanks and depth 2 gives four.
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *node, int depth) {
        lines.append(QString(depth * 2, QLatin1Char(' ')) + node->text(0));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    // All top-level items are walked, not just the first, so a second root left behind by a
    // rebuild would appear as an extra unindented line and fail the comparison.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

} // namespace

// Qt Test runs each function ending in _data first to fill a table, then runs the function of the
// same name once per row. The slots are found through the meta-object, so a new test must stand
// under the private slots section to be run.
class TestChflTree : public QObject {
    Q_OBJECT
private slots:
    void codeLevel_data();
    void codeLevel();
    void codeFromNodeText_data();
    void codeFromNodeText();
    void tree_data();
    void tree();
    void rebuildReplacesEveryNode();
    void nodesShowTheTwoImages();
};

void TestChflTree::codeLevel_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("level");
    QTest::newRow("top") << "01" << int(ChflCode::Level::Top);
    QTest::newRow("lowest") << "01-001" << int(ChflCode::Level::Lowest);
    // Blanks are dropped before the length is taken: " 01 " has four characters but counts as two,
    // and "01-001  " has eight but counts as six.
    QTest::newRow("blanks trimmed, top") << " 01 " << int(ChflCode::Level::Top);
    QTest::newRow("blanks trimmed, lowest") << "01-001  " << int(ChflCode::Level::Lowest);
    QTest::newRow("one digit") << "1" << int(ChflCode::Level::None);
    QTest::newRow("lowest cut short") << "01-00" << int(ChflCode::Level::None);
    QTest::newRow("too long") << "01-0012" << int(ChflCode::Level::None);
    QTest::newRow("empty") << "" << int(ChflCode::Level::None);
    // Length alone decides, as stored rows rely on.
    QTest::newRow("any two characters") << "AB" << int(ChflCode::Level::Top);
}

void TestChflTree::codeLevel()
{
    QFETCH(QString, code);
    QFETCH(int, level);
    QCOMPARE(int(ChflCode::levelOf(code)), level);
}

void TestChflTree::codeFromNodeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("inParentheses");
    QTest::addColumn<QString>("top");
    QTest::addColumn<QString>("lowest");
    // The last column shows that the lowest code is a fixed cut of six characters after the
    // opening parenthesis, not a check. From "(01) 饮料" it yields "01) 饮料", which is no code at
    // all, so a caller must know that the node is a lowest one before using the result.
    QTest::newRow("top node") << ChflCode::nodeText("01", "饮料") << "01" << "01" << "01) 饮料";
    QTest::newRow("lowest node") << ChflCode::nodeText("01-001", "碳酸饮料") << "01-001" << "01" << "01-001";
    // The first closing parenthesis ends the code, so parentheses inside the name do no harm.
    QTest::newRow("name with parentheses") << ChflCode::nodeText("02-003", "工具(手动)") << "02-003" << "02"
                                           << "02-003";
    // The three readers treat a stored blank differently: the text in parentheses keeps it as "03
    // ", the top code takes two characters and loses it, and the six-character cut runs on into
    // the name.
    QTest::newRow("stored with a blank") << ChflCode::nodeText("03 ", "杂货") << "03 " << "03" << "03 ) 杂";
}

void TestChflTree::codeFromNodeText()
{
    QFETCH(QString, text);
    QFETCH(QString, inParentheses);
    QFETCH(QString, top);
    QFETCH(QString, lowest);
    QCOMPARE(ChflCode::codeOfNodeText(text), inParentheses);
    QCOMPARE(ChflCode::topCodeOfNodeText(text), top);
    QCOMPARE(ChflCode::lowestCodeOfNodeText(text), lowest);
}

void TestChflTree::tree_data()
{
    QTest::addColumn<QList<ChflRow>>("rows");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("two levels in code order")
        << QList<ChflRow>{{"01", "饮料"}, {"01-001", "碳酸"}, {"01-002", "果汁"}, {"02", "五金"}, {"02-001", "工具"}}
        << QStringList{"存货分类", "  (01) 饮料", "    (01-001) 碳酸", "    (01-002) 果汁", "  (02) 五金",
                       "    (02-001) 工具"};
    // "01-0" has four characters and "0100100" has seven, so both are skipped. A skipped row does
    // not break the chain: 01-001 still hangs under 01 although a bad row stands between them.
    QTest::newRow("codes neither 2 nor 6 long are left out")
        << QList<ChflRow>{{"01", "饮料"}, {"01-0", "半截"}, {"01-001", "碳酸"}, {"0100100", "太长"}}
        << QStringList{"存货分类", "  (01) 饮料", "    (01-001) 碳酸"};
    // The parent is chosen by position, not by comparing prefixes, so 02-001 lands under 01. The
    // tree therefore mirrors the codes only if the rows arrive in code order with their top rows
    // present.
    QTest::newRow("lowest row without its own top row hangs under the one before")
        << QList<ChflRow>{{"01", "饮料"}, {"01-001", "碳酸"}, {"02-001", "工具"}}
        << QStringList{"存货分类", "  (01) 饮料", "    (01-001) 碳酸", "    (02-001) 工具"};
    // With no top node yet there is nothing to hang 00-001 on; it is dropped rather than placed
    // directly under the root.
    QTest::newRow("lowest row before any top row is left out")
        << QList<ChflRow>{{"00-001", "无主"}, {"01", "饮料"}}
        << QStringList{"存货分类", "  (01) 饮料"};
    QTest::newRow("code shown as stored, level by trimmed length")
        << QList<ChflRow>{{"03 ", "杂货"}, {"03-001", "纸品"}}
        << QStringList{"存货分类", "  (03 ) 杂货", "    (03-001) 纸品"};
    // The root comes from build() itself and not from a row, so callers get a root even for an
    // empty list.
    QTest::newRow("no rows: the root alone") << QList<ChflRow>{} << QStringList{"存货分类"};
}

void TestChflTree::tree()
{
    QFETCH(QList<ChflRow>, rows);
    QFETCH(QStringList, expected);
    QTreeWidget tree;
    QTreeWidgetItem *root = ChflTree::build(&tree, rows);
    QCOMPARE(outline(&tree), expected);
    // The returned pointer is the tree's own first item, so it lives only as long as that tree
    // keeps the node; the caller must not delete it.
    QCOMPARE(root, tree.topLevelItem(0));
    QCOMPARE(ChflTree::levelOf(root), 0);
    // Some rows of the table yield a root without children, and child(0) would then be null, so
    // each deeper level is checked only where it exists.
    if (root->childCount() > 0) {
        QCOMPARE(ChflTree::levelOf(root->child(0)), 1);
        if (root->child(0)->childCount() > 0)
            QCOMPARE(ChflTree::levelOf(root->child(0)->child(0)), 2);
    }
}

void TestChflTree::rebuildReplacesEveryNode()
{
    QTreeWidget tree;
    ChflTree::build(&tree, {{"01", "饮料"}, {"01-001", "碳酸"}});
    // Selecting a node of the first tree gives the rebuild something to clear. Without this the
    // later check for an empty selection would prove little.
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    ChflTree::build(&tree, {{"02", "五金"}});
    QCOMPARE(outline(&tree), (QStringList{"存货分类", "  (02) 五金"}));
    QVERIFY(tree.selectedItems().isEmpty());
}

void TestChflTree::nodesShowTheTwoImages()
{
    QTreeWidget tree;
    QTreeWidgetItem *root = ChflTree::build(&tree, {{"01", "饮料"}});
    for (QTreeWidgetItem *node : {root, root->child(0)}) {
        const QIcon icon = node->icon(0);
        QVERIFY(!icon.isNull());
        // Both pixmaps are requested at the same size, so a difference between them lies in the
        // picture and not in its scaling.
        const QImage normal = icon.pixmap(QSize(16, 16), QIcon::Normal).toImage();
        const QImage selected = icon.pixmap(QSize(16, 16), QIcon::Selected).toImage();
        QVERIFY(normal != selected);
    }
}

int main(int argc, char **argv)
{
    // This must happen before QApplication is constructed, because the constructor loads the
    // platform plugin. A value already set is kept, so the test can still be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChflTree test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chfltree.moc"
