// The classification tree and the goods list of the tree windows, on a large catalogue:
// chfl_tree builds the tree of 100 top-level and 5,000 lowest-level classifications
// from a fetched ClientDataSet, against creating the same number of plain tree items;
// goods_filter restricts 100,000 fetched goods to one classification, as a click on a
// lowest-level node does, against a plain scan of the same values. Budgets: the tree in
// 100 ms, a click's filter in 50 ms (no visible pause).
#include "ChflTree.h"
#include "ClientBenchSupport.h"
#include "ClientDataSet.h"

#include <QElapsedTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

const int TopLevels = 100;
const int LowestPerTop = 50;
const int Goods = 100000;

QString topCode(int top)
{
    return QStringLiteral("%1").arg(top, 2, 10, QLatin1Char('0'));
}

QString lowestCode(int top, int lowest)
{
    return topCode(top) + QStringLiteral("-%1").arg(lowest, 3, 10, QLatin1Char('0'));
}

// A database with the classifications and goods spread evenly over them, built once.
QString catalogueDatabase()
{
    static const QString path = [] {
        const QString file = QDir(bench::scratchDir()).filePath(QStringLiteral("catalogue.db"));
        auto db = Database::open(file);
        operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
        db->begin();
        for (int top = 0; top < TopLevels; ++top) {
            db->execute(QStringLiteral("insert into chfl (chflid, chflname) values (:c, :n)"),
                        {Param{QStringLiteral("c"), topCode(top)}, Param{QStringLiteral("n"), QStringLiteral("大类%1").arg(top)}});
            for (int lowest = 0; lowest < LowestPerTop; ++lowest)
                db->execute(QStringLiteral("insert into chfl (chflid, chflname) values (:c, :n)"),
                            {Param{QStringLiteral("c"), lowestCode(top, lowest)},
                             Param{QStringLiteral("n"), QStringLiteral("小类%1-%2").arg(top).arg(lowest)}});
        }
        for (int i = 0; i < Goods; ++i) {
            const int classification = i % (TopLevels * LowestPerTop);
            db->execute(QStringLiteral("insert into ch (chid, chname, ggxh, jldw, chflid) values (:id, :n, '500ml', '瓶', :c)"),
                        {Param{QStringLiteral("id"), QStringLiteral("H%1").arg(i, 6, 10, QLatin1Char('0'))},
                         Param{QStringLiteral("n"), QStringLiteral("商品%1").arg(i)},
                         Param{QStringLiteral("c"), lowestCode(classification / LowestPerTop, classification % LowestPerTop)}});
        }
        db->commit();
        return file;
    }();
    return path;
}

void openOn(ClientDataSet &set, SocketConnection &connection, const char *provider)
{
    set.setRemoteServer(&connection);
    set.setProviderName(QString::fromLatin1(provider));
    set.open();
}

} // namespace

BENCHMARK(benchChflTree, "chfl_tree")
{
    clientbench::ServerThread server(catalogueDatabase());
    SocketConnection connection;
    server.login(connection);
    ClientDataSet classifications;
    openOn(classifications, connection, "DataSetProviderchfl");

    QTreeWidget tree;
    int nodes = 0;
    const double build = bench::bestSeconds(5, [&] {
        QTreeWidgetItem *root = ChflTree::build(&tree, ChflTree::rowsInCodeOrder(&classifications));
        nodes = root->childCount();
        for (int i = 0; i < root->childCount(); ++i)
            nodes += root->child(i)->childCount();
    });
    if (nodes != TopLevels * (1 + LowestPerTop)) {
        std::fprintf(stderr, "chfl_tree: %d nodes, expected %d\n", nodes, TopLevels * (1 + LowestPerTop));
        return 1;
    }

    // The same tree shape of plain items, texts made up front.
    QStringList texts;
    for (int i = 0; i < nodes; ++i)
        texts.append(QStringLiteral("(%1) 名称").arg(i));
    QTreeWidget plainTree;
    const double plain = bench::bestSeconds(5, [&] {
        plainTree.clear();
        auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("存货分类")});
        int next = 0;
        for (int top = 0; top < TopLevels; ++top) {
            auto *topNode = new QTreeWidgetItem(root, QStringList{texts.at(next++)});
            for (int lowest = 0; lowest < LowestPerTop; ++lowest)
                new QTreeWidgetItem(topNode, QStringList{texts.at(next++)});
        }
        plainTree.addTopLevelItem(root);
    });
    QList<ChflRow> rows;
    const double read = bench::bestSeconds(5, [&] { rows = ChflTree::rowsInCodeOrder(&classifications); });
    const double treeOnly = bench::bestSeconds(5, [&] { ChflTree::build(&tree, rows); });
    std::printf("chfl_tree: reading the rows %.1f ms, building the nodes %.1f ms\n", read * 1e3, treeOnly * 1e3);
    std::printf("chfl_tree: %d nodes built from the dataset in %.1f ms (budget 100 ms); plain items %.1f ms\n",
                nodes, build * 1e3, plain * 1e3);
    // The budget is 100 ms; as a ratio, that is 100 ms in units of the plain items' time.
    bench::result("chfl_tree", build / plain, 0.1 / plain);
    return build * 1e3 <= 100 ? 0 : 1;
}

BENCHMARK(benchGoodsFilter, "goods_filter")
{
    clientbench::ServerThread server(catalogueDatabase());
    SocketConnection connection;
    server.login(connection);
    ClientDataSet goods;
    openOn(goods, connection, "DataSetProviderch");
    const int chflid = goods.fieldByName(QStringLiteral("chflid"))->index();

    // Each click picks another classification; 20 clicks per timing.
    QStringList codes;
    for (int i = 0; i < 20; ++i)
        codes.append(lowestCode(i * 5 % TopLevels, i * 7 % LowestPerTop));
    int listed = 0;
    goods.setFiltered(true);
    const double filtered = bench::bestSeconds(3, [&] {
        for (const QString &code : codes) {
            goods.setFilter(QStringLiteral("chflid='%1'").arg(code));
            listed += goods.recordCount();
        }
    });
    goods.setFilter(QString());
    QStringList values;
    values.reserve(goods.visibleRowCount());
    for (int row = 0; row < goods.visibleRowCount(); ++row)
        values.append(goods.valueAt(row, chflid).toString());
    int scanned = 0;
    const double scan = bench::bestSeconds(3, [&] {
        for (const QString &code : codes)
            for (const QString &value : values)
                scanned += value == code;
    });
    if (listed != scanned || listed == 0) {
        std::fprintf(stderr, "goods_filter: filter listed %d rows, the scan found %d\n", listed, scanned);
        return 1;
    }
    const double perClick = filtered / codes.size();
    std::printf("goods_filter: %d goods, one click filters in %.2f ms; plain scan %.2f ms\n", int(values.size()),
                perClick * 1e3, scan / codes.size() * 1e3);
    // No visible pause: at most 50 ms a click, as a ratio in units of the plain scan's time.
    bench::result("goods_filter", filtered / scan, 0.05 / (scan / codes.size()));
    return 0;
}
