// save_invoice_gui: one invoice of 200 lines saved through the invoice window's save
// ("保存": uniqueness test, post, one apply of header and lines) against the same 201
// rows written with raw INSERTs in one SQLite transaction.
#include "ClientBenchSupport.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "Dialogs.h"
#include "Field.h"
#include "LookupResults.h"
#include "TFrmkp.h"
#include "Tdm.h"

#include <QApplication>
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

} // namespace

BENCHMARK(saveInvoiceGui, "save_invoice_gui")
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("save_invoice_gui needs the widgets application\n");
        return 1;
    }
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("invoice_save"), 2000);
        clientbench::ServerThread server(path);
        SocketConnection connection;
        server.login(connection);
        Tdm data(&connection);
        Dialogs::Recorder boxes; // a refusal would show up here instead of blocking
        auto *window = new TFrmkp;
        window->show();

        int round = 0;
        double windowSeconds = 1e300;
        for (int r = 0; r < kRepeats; ++r) {
            window->n_insert->click();
            const QString number = QStringLiteral("BENCH%1").arg(++round);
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
            windowSeconds = std::min(windowSeconds, bench::bestSeconds(1, [&] {
                window->n_save->click();
            }));
            if (window->isEditing() || !boxes.shown().isEmpty()) {
                std::printf("the save did not go through: %s\n",
                            boxes.shown().isEmpty() ? "still editing" : qPrintable(boxes.shown().first().text));
                return 1;
            }
        }
        window->close();
        delete window;

        // The raw INSERTs go to the same file, warmed alike by the saves before them.
        clientbench::RawSqlite raw(path);
        int rawRound = 0;
        const double rawSeconds =
            bench::bestSeconds(kRepeats, [&] { insertRaw(raw, QStringLiteral("RAW%1").arg(++rawRound)); });
        sqlite3_stmt *rawCount = raw.prepare("select count(*) from xsdzb where xsdid like 'RAW%'");
        sqlite3_step(rawCount);
        const int rawStored = sqlite3_column_int(rawCount, 0);
        sqlite3_finalize(rawCount);
        if (rawStored != kRepeats * kLines) {
            std::printf("the raw INSERTs stored %d lines of %d\n", rawStored, kRepeats * kLines);
            return 1;
        }

        clientbench::RawSqlite check(path);
        sqlite3_stmt *count = check.prepare("select count(*) from xsdzb where xsdid like 'BENCH%'");
        sqlite3_step(count);
        const int stored = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        if (stored != kRepeats * kLines) {
            std::printf("expected %d stored lines, found %d\n", kRepeats * kLines, stored);
            return 1;
        }
        std::printf("window save of %d lines: %.4f s  raw INSERTs in one transaction: %.4f s  (best of %d)\n",
                    kLines, windowSeconds, rawSeconds, kRepeats);
        bench::result("save_invoice_gui", windowSeconds / rawSeconds, 2);
        return 0;
    } catch (const AppError &e) {
        std::printf("save_invoice_gui failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
