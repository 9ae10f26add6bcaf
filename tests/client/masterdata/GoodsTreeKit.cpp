/*
 * Adds classifications, one tool and one invoice line to the kit's base seed, then reads and
 * drives a QTreeWidget with simulated input. reseed() has to run before a window opens, because it
 * writes straight to the database. clickNode() finds its target through node(), so both match a
 * node's whole text.
 */
#include "GoodsTreeKit.h"

#include "ClientDataSet.h"
#include "Tdm.h"

#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

namespace goodskit {

void reseed(kit::MasterDataKit &kit)
{
    kit.reseed();
    // kit.reseed() clears the command texts of kh and ywy only, so a text left in these three sets
    // would narrow the next test's rows.
    for (ClientDataSet *set : {dm->ClientDataSetch, dm->ClientDataSetchfl, dm->ClientDataSetxsdzb2})
        set->setCommandText(QString());
    // The kit's goods stay filed under 01-001; the other classifications are added.
    kit.exec(QStringLiteral("insert into chfl (chflid, chflname) values "
                            "('01-002','果汁'),('02','五金'),('02-001','工具'),('03','杂货'),('1234','无级别')"));
    kit.exec(QStringLiteral("insert into ch (chid, chname, ggxh, jldw, chflid) values ('T01','扳手','8寸','把','02-001')"));
    kit.exec(QStringLiteral("delete from xsdzb"));
    kit.exec(QStringLiteral("delete from xsdtb"));
    kit.exec(QStringLiteral("insert into xsdtb (xsdid, rq, khid, khname) values ('X001','2026-01-05','K01','华联超市')"));
    kit.exec(QStringLiteral("insert into xsdzb (xsdid, chid, chname, quantity1, price1, money1) "
                            "values ('X001','G02','雪碧',2,3,6)"));
}

QStringList outline(QTreeWidget *tree)
{
    QStringList lines;
    // A std::function, since the lambda has to call itself by name. Depth 2 gives four blanks, as
    // in "    (01-001) 碳酸饮料".
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
        lines.append(QString(depth * 2, QLatin1Char(' ')) + item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    const QList<QTreeWidgetItem *> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void clickNode(QTreeWidget *tree, const QString &text)
{
    QTreeWidgetItem *item = node(tree, text);
    // Returns from this helper only; the calling test is marked failed but runs on.
    QVERIFY2(item, qPrintable(text));
    // Also expands collapsed parents, without which the item would have no rectangle to click.
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{item});
}

void arrowDown(QTreeWidget *tree)
{
    QTest::keyClick(tree, Qt::Key_Down);
}

void click(QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace goodskit
