// lookup_typeahead (SQLite) and lookup_typeahead_pg (PostgreSQL): one keystroke in the
// "查找" edit of the goods look-up over 100,000 goods, from the key to the grid holding
// the goods that match. Cases: code prefixes of growing length, a name prefix many
// goods share, a name only the last goods in code order have (the search passes every
// code before it), and a prefix nothing matches. Goal: under 50 ms for each.
#include "InvoiceDatabases.h"
#include "RowBatch.h"

#include "DBGrid.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

using invoicedbs::Backend;

constexpr int kGoods = 100000;

// 100,000 goods under the benchmark classification: names of common kinds, and the
// last five named "稀有" so a search for them meets nearly every code first.
QString goodsDatabase(Backend backend)
{
    const QString location = backend == Backend::Sqlite
        ? QDir(bench::scratchDir()).filePath(QStringLiteral("goods_100k.db"))
        : PgCluster::shared().createDatabase();
    auto db = Database::open(location);
    operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
    clientbench::addBenchCodes(*db);
    if (invoicedbs::countOf(*db, "select count(*) from ch where chid like 'H%'") >= kGoods)
        return location;
    static const QStringList kinds = {QStringLiteral("螺丝刀"), QStringLiteral("扳手"), QStringLiteral("钳子"),
                                      QStringLiteral("矿泉水"), QStringLiteral("可乐"), QStringLiteral("洗衣粉"),
                                      QStringLiteral("毛巾"), QStringLiteral("电池"), QStringLiteral("灯泡"),
                                      QStringLiteral("胶带")};
    Transaction transaction(*db);
    RowBatch goods(*db, QStringLiteral("ch"),
                   {QStringLiteral("chid"), QStringLiteral("chname"), QStringLiteral("ggxh"), QStringLiteral("jldw"),
                    QStringLiteral("chflid")});
    for (int i = 0; i < kGoods; ++i) {
        const QString name = i >= kGoods - 5 ? QStringLiteral("稀有%1").arg(i) : kinds.at(i % kinds.size()) + QString::number(i);
        goods.set(0, QStringLiteral("H%1").arg(i, 6, 10, QLatin1Char('0'))).set(1, name)
            .set(2, QStringLiteral("规格%1").arg(i % 50)).set(3, QStringLiteral("个")).set(4, QStringLiteral("99-001"))
            .add();
    }
    goods.flush();
    transaction.commit();
    return location;
}

struct Case {
    const char *label;
    QString before; // in the edit already
    QChar key;      // typed
};

// One key as the operator types it: the edit inserts it and searches.
void typeKey(QLineEdit *edit, QChar key)
{
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
    QApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
    QApplication::sendEvent(edit, &release);
}

int run(Backend backend, const char *name)
{
    try {
        const QString location = goodsDatabase(backend);
        clientbench::ServerThread server(location);
        SocketConnection connection;
        server.login(connection);
        Tdm data(&connection);
        TfrmClbm_Fzlr lookup;
        lookup.show();
        const Case cases[] = {
            {"code, first key", QString(), u'H'},
            {"code, 4 keys", QStringLiteral("H05"), u'0'},
            {"code, 7 keys", QStringLiteral("H05000"), u'7'},
            {"name, many match", QString(), u'螺'},
            {"name, 2 keys", QStringLiteral("螺"), u'丝'},
            {"name, only the last codes", QStringLiteral("稀"), u'有'},
            {"nothing matches", QStringLiteral("ZZ"), u'Z'},
        };
        double worst = 0;
        for (const Case &c : cases) {
            int shown = 0;
            const double seconds = bench::bestSeconds(5, [&] {
                lookup.Filter->setText(c.before); // no search: only a typed key searches
                typeKey(lookup.Filter, c.key);
                shown = lookup.DBGrid1->model()->rowCount();
            });
            if (lookup.Filter->text() != c.before + c.key)
                throw AppError(QStringLiteral("the edit holds %1").arg(lookup.Filter->text()));
            worst = std::max(worst, seconds);
            std::printf("%s %-26s \"%s\": %6.2f ms, %d goods shown  (best of 5)\n", invoicedbs::nameOf(backend), c.label,
                        qPrintable(c.before + c.key), seconds * 1000, shown);
        }
        std::printf("%s over %d goods: slowest keystroke %.2f ms (goal 50)\n", name, kGoods, worst * 1000);
        bench::result(name, worst / 0.050, 1.0);
        return 0;
    } catch (const std::exception &e) {
        std::printf("%s failed: %s\n", name, e.what());
        return 1;
    }
}

} // namespace

BENCHMARK(lookupTypeahead, "lookup_typeahead")
{
    return run(Backend::Sqlite, "lookup_typeahead");
}

BENCHMARK(lookupTypeaheadPg, "lookup_typeahead_pg")
{
    return run(Backend::Postgres, "lookup_typeahead_pg");
}
