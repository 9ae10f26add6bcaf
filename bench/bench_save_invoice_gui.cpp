// save_invoice_gui: one invoice of 200 lines saved through the invoice window's save
// ("保存": uniqueness test, post, one apply of header and lines) against the same 201
// rows written with raw INSERTs in one SQLite transaction.
#include "ClientBenchSupport.h"

#include "AuditRules.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "Dialogs.h"
#include "Field.h"
#include "LookupResults.h"
#include "TFrmkp.h"
#include "Tdm.h"

#include <QApplication>
#include <QDateTime>
#include <QToolButton>
#include <cstdio>

namespace {

constexpr int kLines = 200;
constexpr int kRepeats = 5;

// Goods the benchmark databases store (the database refuses lines of other codes).
QList<TSelChItem> goodsLines()
{
    QList<TSelChItem> items;
    for (int i = 0; i < kLines; ++i)
        items.append(TSelChItem::fromGoods(QStringLiteral("G%1").arg(i),
                                           QStringLiteral("货品%1").arg(i), QStringLiteral("500ml"),
                                           QStringLiteral("瓶")));
    return items;
}

void insertRaw(clientbench::RawSqlite &db, const QString &number)
{
    const QByteArray id = number.toUtf8();
    db.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *header = db.prepare("insert into xsdtb (xsdid, rq, khid, khname, ywyid, ywyname, username) "
                                      "values (?, '2026-12-15', 'K0001', '华联超市', 'Y001', '王五', '压测员')");
    sqlite3_bind_text(header, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_step(header);
    sqlite3_finalize(header);
    sqlite3_stmt *line = db.prepare("insert into xsdzb values (?, ?, ?, '500ml', '瓶', ?, ?, ?)");
    for (int i = 0; i < kLines; ++i) {
        const QByteArray chid = QStringLiteral("G%1").arg(i).toUtf8();
        const QByteArray name = QStringLiteral("货品%1").arg(i).toUtf8();
        sqlite3_bind_text(line, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 2, chid.constData(), int(chid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(line, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 4, i + 1);
        sqlite3_bind_double(line, 5, 2.5);
        sqlite3_bind_double(line, 6, (i + 1) * 2.5);
        sqlite3_step(line);
        sqlite3_reset(line);
    }
    sqlite3_finalize(line);
    db.exec("COMMIT");
}

struct Timing {
    double windowSeconds = 1e300;
    double rawSeconds = 1e300;
};

// Best of five saves through the window of a server of its own, then best of five raw
// transactions; numbers start with `prefix`. Throws AppError when anything is not
// stored whole.
Timing measure(const QString &path, const QString &prefix)
{
    clientbench::ServerThread server(path);
    SocketConnection connection;
    server.login(connection);
    Tdm data(&connection);
    Dialogs::Recorder boxes; // a refusal would show up here instead of blocking
    auto *window = new TFrmkp;
    window->show();

    Timing timing;
    for (int r = 0; r < kRepeats; ++r) {
        window->n_insert->click();
        const QString number = prefix + QStringLiteral("W%1").arg(r);
        window->DBEdit1->setText(number);
        ClientDataSet *lines = dm->ClientDataSetxsdzb;
        const QList<TSelChItem> items = goodsLines();
        for (int i = 0; i < kLines; ++i) {
            lines->append();
            // As "增行" adds them once the number is typed.
            lines->fieldByName(QStringLiteral("xsdid"))->setAsString(number);
            lines->fieldByName(QStringLiteral("chid"))->setAsString(items[i].chid);
            lines->fieldByName(QStringLiteral("chname"))->setAsString(items[i].chname);
            lines->fieldByName(QStringLiteral("quantity1"))->setAsFloat(i + 1);
            lines->fieldByName(QStringLiteral("price1"))->setAsFloat(2.5);
            lines->fieldByName(QStringLiteral("money1"))->setAsFloat((i + 1) * 2.5);
            lines->post();
        }
        timing.windowSeconds = std::min(timing.windowSeconds, bench::bestSeconds(1, [&] {
            window->n_save->click();
        }));
        if (window->isEditing() || !boxes.shown().isEmpty())
            throw AppError(QStringLiteral("the save did not go through: %1")
                               .arg(boxes.shown().isEmpty() ? QStringLiteral("still editing") : boxes.shown().first().text));
    }
    window->close();
    delete window;

    // The raw INSERTs go to the same file, warmed alike by the saves before them.
    clientbench::RawSqlite raw(path);
    int rawRound = 0;
    timing.rawSeconds =
        bench::bestSeconds(kRepeats, [&] { insertRaw(raw, prefix + QStringLiteral("R%1").arg(++rawRound)); });
    for (const QString &kind : {QStringLiteral("W"), QStringLiteral("R")}) {
        const QByteArray pattern = (prefix + kind + QLatin1Char('%')).toUtf8();
        sqlite3_stmt *count = raw.prepare("select count(*) from xsdzb where xsdid like ?");
        sqlite3_bind_text(count, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_step(count);
        const int stored = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        if (stored != kRepeats * kLines)
            throw AppError(QStringLiteral("%1 stored %2 lines of %3")
                               .arg(kind == QLatin1String("W") ? QStringLiteral("the window") : QStringLiteral("the raw INSERTs"))
                               .arg(stored).arg(kRepeats * kLines));
    }
    return timing;
}

} // namespace

// The same saves with the change history and, side by side, without it (the raw
// INSERTs never write history): the first ratio is the budget's.
BENCHMARK(saveInvoiceGui, "save_invoice_gui")
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("save_invoice_gui needs the widgets application\n");
        return 1;
    }
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("invoice_save"), 2000);
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
        auditrules::setSqliteHistoryForBenchmarks(false);
        const Timing plain = measure(path, QStringLiteral("N") + run);
        auditrules::setSqliteHistoryForBenchmarks(true);
        const Timing withHistory = measure(path, QStringLiteral("H") + run);
        std::printf("without history: window save of %d lines %.4f s, raw INSERTs %.4f s, ratio %.2f\n", kLines,
                    plain.windowSeconds, plain.rawSeconds, plain.windowSeconds / plain.rawSeconds);
        std::printf("with history:    window save of %d lines %.4f s, raw INSERTs %.4f s, ratio %.2f  (best of %d each)\n",
                    kLines, withHistory.windowSeconds, withHistory.rawSeconds,
                    withHistory.windowSeconds / withHistory.rawSeconds, kRepeats);
        bench::result("save_invoice_gui", withHistory.windowSeconds / withHistory.rawSeconds, 2);
        return 0;
    } catch (const AppError &e) {
        std::printf("save_invoice_gui failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
