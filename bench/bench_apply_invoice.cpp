// apply_invoice: one invoice of 1,000 lines saved by ApplyUpdates against the same
// 1,001 INSERTs in one raw SQLite transaction on the same database.
#include "ClientBenchSupport.h"
#include "AuditRules.h"
#include "ClientDataSet.h"

#include <QDateTime>

#include <cstdio>

namespace {
constexpr int kLines = 1000;

// One invoice line's values, shared by both ways of saving so that they store the same goods,
// quantities and prices.
struct Line {
    QString chid, chname, ggxh, jldw;
    double quantity, price;
};

// Reads the goods once, then cycles through them until there are kLines lines. The table must hold
// at least one row, because the index is taken modulo its size.
QList<Line> goodsLines(const QString &path)
{
    clientbench::RawSqlite db(path);
    sqlite3_stmt *statement = db.prepare("select chid, chname, ggxh, jldw from ch");
    QList<Line> goods;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The text is copied into a QString here, since SQLite's pointer is valid only until the
        // next step.
        auto text = [&](int c) { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, c))); };
        goods.append({text(0), text(1), text(2), text(3), 0, 0});
    }
    sqlite3_finalize(statement);
    QList<Line> lines;
    for (int i = 0; i < kLines; ++i) {
        Line line = goods[i % goods.size()];
        // Quantities run from 1 to 17 and prices from 2.5 to 39.25. For i=60 the quantity is
        // 1+9=10 and the price 2.5+10*0.75=10, so the line's money is 100.
        line.quantity = 1 + i % 17;
        line.price = 2.5 + (i % 50) * 0.75;
        lines.append(line);
    }
    return lines;
}

// The baseline: header and lines go in through the C API inside a single transaction, with each
// statement prepared once.
void rawInsert(clientbench::RawSqlite &db, const QString &xsdid, const QList<Line> &lines)
{
    // Takes the write lock at the start, so any wait for another writer happens here and not
    // halfway through the inserts.
    db.exec("BEGIN IMMEDIATE");
    sqlite3_stmt *header = db.prepare(
        "insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,shrname,ischeck) values (?,?,?,?,?,?,?,?,?)");
    const QByteArray id = xsdid.toUtf8();
    const QByteArray texts[] = {id, "2025-06-30", "K0001", "华联超市", "Y001", "王五", clientbench::kOperator.toUtf8()};
    for (int i = 0; i < 7; ++i)
        sqlite3_bind_text(header, i + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
    sqlite3_bind_null(header, 8);
    sqlite3_bind_int(header, 9, 0);
    sqlite3_step(header);
    sqlite3_finalize(header);
    // No column list is given, so the bind order below has to match the table's own column order.
    sqlite3_stmt *line = db.prepare("insert into xsdzb values (?,?,?,?,?,?,?,?)");
    for (const Line &l : lines) {
        const QByteArray t[] = {id, l.chid.toUtf8(), l.chname.toUtf8(), l.ggxh.toUtf8(), l.jldw.toUtf8()};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(line, i + 1, t[i].constData(), int(t[i].size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(line, 6, l.quantity);
        sqlite3_bind_double(line, 7, l.price);
        sqlite3_bind_double(line, 8, l.quantity * l.price);
        if (sqlite3_step(line) != SQLITE_DONE)
            throw AppError(QString::fromUtf8(sqlite3_errmsg(db.handle())));
        // A stepped statement must be reset before it can be bound again; all eight parameters are
        // then overwritten for the next line.
        sqlite3_reset(line);
    }
    sqlite3_finalize(line);
    db.exec("COMMIT");
}

// Fills the datasets on the client side only; the caller saves them with applyUpdates. The header
// row is inserted first and posted last, so the nested lines are entered while it is still being
// edited.
void enterInvoice(ClientDataSet &headers, ClientDataSet &lines, const QString &xsdid, const QList<Line> &goods)
{
    headers.insert();
    headers.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
    headers.fieldByName(QStringLiteral("rq"))->setAsString(QStringLiteral("2025-06-30"));
    headers.fieldByName(QStringLiteral("khid"))->setAsString(QStringLiteral("K0001"));
    headers.fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("华联超市"));
    headers.fieldByName(QStringLiteral("ywyid"))->setAsString(QStringLiteral("Y001"));
    headers.fieldByName(QStringLiteral("ywyname"))->setAsString(QStringLiteral("王五"));
    headers.fieldByName(QStringLiteral("username"))->setAsString(clientbench::kOperator);
    for (const Line &l : goods) {
        lines.append();
        lines.fieldByName(QStringLiteral("xsdid"))->setAsString(xsdid);
        lines.fieldByName(QStringLiteral("chid"))->setAsString(l.chid);
        lines.fieldByName(QStringLiteral("chname"))->setAsString(l.chname);
        lines.fieldByName(QStringLiteral("ggxh"))->setAsString(l.ggxh);
        lines.fieldByName(QStringLiteral("jldw"))->setAsString(l.jldw);
        lines.fieldByName(QStringLiteral("quantity1"))->setAsFloat(l.quantity);
        lines.fieldByName(QStringLiteral("price1"))->setAsFloat(l.price);
        lines.fieldByName(QStringLiteral("money1"))->setAsFloat(l.quantity * l.price);
        lines.post();
    }
    headers.post();
}

// Counts over a connection of its own, so it sees only what has been committed to the file.
qint64 countLines(const QString &path, const QString &xsdid)
{
    clientbench::RawSqlite db(path);
    sqlite3_stmt *statement = db.prepare("select count(*) from xsdzb where xsdid=?");
    const QByteArray id = xsdid.toUtf8();
    sqlite3_bind_text(statement, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_step(statement);
    const qint64 n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
}

// Both fields start far above a real timing, so the first repeat's figures replace them.
struct Timing {
    double applySeconds = 1e300;
    double rawSeconds = 1e300;
};

// Best of five saves of the invoice through a server of its own, each followed by the
// raw transaction; numbers start with `prefix`. Throws AppError when a save stores
// less than the whole invoice.
Timing measure(const QString &path, const QList<Line> &goods, const QString &prefix)
{
    // Declared before the connection and datasets, so it is destroyed after them and the server
    // outlives its client.
    clientbench::ServerThread server(path);
    SocketConnection connection;
    server.login(connection);
    ClientDataSet headers;
    ClientDataSet lines;
    clientbench::openForNewInvoices(headers, lines, connection);

    // Opened once for all repeats, which keeps the cost of opening out of the raw timing.
    clientbench::RawSqlite raw(path);
    constexpr int kRepeats = 5;
    Timing timing;
    for (int rep = 0; rep < kRepeats; ++rep) {
        // The letters A and R keep the two saves of a repeat apart: prefix H12345 with rep 3 gives
        // H12345A000003 here and H12345R000003 below.
        const QString viaClient = prefix + QStringLiteral("A%1").arg(rep, 6, 10, QLatin1Char('0'));
        enterInvoice(headers, lines, viaClient, goods);
        int refused = -1;
        // Only applyUpdates is timed, not the entry of the lines. It runs once per entered
        // invoice, as a second call would have no new invoice to save, so the best is taken across
        // the outer loop instead.
        timing.applySeconds =
            std::min(timing.applySeconds, bench::bestSeconds(1, [&] { refused = headers.applyUpdates(0); }));
        // Checked outside the timed part: a save that refused or lost lines would look fast and
        // spoil the ratio.
        if (refused != 0 || countLines(path, viaClient) != kLines)
            throw AppError(QStringLiteral("apply stored %1 of %2 lines (%3 refused)")
                               .arg(countLines(path, viaClient)).arg(kLines).arg(refused));
        const QString viaSqlite = prefix + QStringLiteral("R%1").arg(rep, 6, 10, QLatin1Char('0'));
        // Runs right after the client's save, so both sides meet a database of nearly the same
        // size and a machine in a similar state.
        timing.rawSeconds = std::min(timing.rawSeconds, bench::bestSeconds(1, [&] { rawInsert(raw, viaSqlite, goods); }));
    }
    return timing;
}
} // namespace

// The same saves with the change history and, side by side, without it (the raw
// transaction never writes history): the first ratio is the budget's, the second says
// what the history adds.
BENCHMARK(applyInvoice, "apply_invoice")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("client_apply"), 20000);
        const QList<Line> goods = goodsLines(path);
        // The last five digits of the millisecond clock, 12345 for 1751328012345, make it unlikely
        // that numbers repeat those of an earlier run in a kept scratch database.
        const QString run = QString::number(QDateTime::currentMSecsSinceEpoch() % 100000);
        // Set before measure starts its server, so that all five repeats run under the same
        // setting.
        auditrules::setSqliteHistoryForBenchmarks(false);
        const Timing plain = measure(path, goods, QStringLiteral("N") + run);
        auditrules::setSqliteHistoryForBenchmarks(true);
        const Timing withHistory = measure(path, goods, QStringLiteral("H") + run);
        // Each ratio uses the raw time from its own measurement. With 0.030 s against 0.020 s
        // plain and 0.034 s against 0.020 s with history, the ratios are 1.5 and 1.7, and the
        // history costs 0.2.
        const double plainRatio = plain.applySeconds / plain.rawSeconds;
        const double historyRatio = withHistory.applySeconds / withHistory.rawSeconds;
        std::printf("without history: raw SQLite transaction %.4f s, ApplyUpdates %.4f s, ratio %.2f\n",
                    plain.rawSeconds, plain.applySeconds, plainRatio);
        std::printf("with history:    raw SQLite transaction %.4f s, ApplyUpdates %.4f s, ratio %.2f\n",
                    withHistory.rawSeconds, withHistory.applySeconds, historyRatio);
        std::printf("(1 header + %d lines, best of 5 each)\n", kLines);
        // The budget is only printed beside the ratio; going over it does not change the return
        // value.
        bench::result("apply_invoice", historyRatio, 2);
        // What the history adds to the ratio, against its budget of 0.2.
        bench::result("apply_invoice_history_cost", historyRatio - plainRatio, 0.2);
        return 0;
    } catch (const AppError &e) {
        // Reached before any RESULT line is printed, and the 1 returned makes main count this
        // benchmark as failed.
        std::printf("apply_invoice failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
