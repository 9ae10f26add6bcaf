// The change history after the server is killed (SIGKILL) while clients save: a real
// Brontide program on both backends, clients that save invoices, change and delete
// lines, run command texts and delete whole invoices in a loop, the server killed at a
// table of moments, then started again. Whatever was stored must be what the history
// says was stored: replaying the history entry by entry gives exactly the rows of the
// tracked tables, every "before" matches the row as the entries before it left it, and
// Brontide --verify-history passes.
#include "BrontideProcess.h"
#include "ClientDataSet.h"
#include "Database.h"
#include "Error.h"
#include "Operators.h"
#include "SocketConnection.h"
#include "TestBackends.h"

#include <QMap>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWriters = 3;
const QString kOperator = u"张三"_s;
const QString kPassword = u"zs-口令1"_s;

// Every tracked table with the expression of its history key.
const QList<std::pair<QString, QString>> kTracked{
    {u"chfl"_s, u"chflid"_s}, {u"ch"_s, u"chid"_s},     {u"kh"_s, u"khid"_s},
    {u"ywy"_s, u"ywyid"_s},   {u"xsdtb"_s, u"xsdid"_s}, {u"xsdzb"_s, u"coalesce(xsdid, '') || '/' || coalesce(chid, '')"_s},
};

// Invoice n has 1 to 5 lines, each of other goods.
int linesOf(int n) { return 1 + n % 5; }

struct Writer {
    std::atomic<int> steps{0};
    QString failure; // a failure before the server was killed
};

QStringList serverArguments(const QString &location)
{
    return {u"--database"_s, location, u"--port"_s, u"0"_s, u"--listen"_s, u"127.0.0.1"_s, u"--headless"_s};
}

// One client's loop: save an invoice, change its first line and delete its last in
// one save, then delete every fourth invoice whole and raise the others' prices by a
// command text. Each step counts once its answer is back; it ends when the server goes.
void writeInvoices(quint16 port, int writer, const std::atomic<bool> &killed, Writer &run)
{
    try {
        SocketConnection connection;
        connection.setAddress(u"127.0.0.1:%1"_s.arg(port));
        connection.setTimeoutMs(30000);
        connection.open();
        connection.call(u"Login"_s, QVariantList{kOperator, kPassword});
        ClientDataSet headers;
        headers.setRemoteServer(&connection);
        headers.setProviderName(u"DataSetProviderxsdtb"_s);
        headers.setCommandText(u"select * from xsdtb where xsdid = :xsdid"_s);
        headers.setParam(u"xsdid"_s, u"none"_s);
        ClientDataSet lines;
        lines.setDataSetField(&headers, u"ADOQueryxsdzb"_s);
        lines.open();
        ClientDataSet command;
        command.setRemoteServer(&connection);
        // A provider of its own: a command text becomes its provider's statement for the session.
        command.setProviderName(u"DataSetProviderxsdzb2"_s);
        auto save = [&](const QString &what) {
            if (headers.applyUpdates(0) != 0)
                throw AppError(what + u" refused"_s);
            ++run.steps;
        };
        for (int n = 0;; ++n) {
            const QString id = u"W%1-%2"_s.arg(writer).arg(n, 5, 10, QLatin1Char('0'));
            headers.append();
            headers.fieldByName(u"xsdid"_s)->setAsString(id);
            headers.fieldByName(u"rq"_s)->setAsString(u"2025-07-01"_s);
            headers.fieldByName(u"khid"_s)->setAsString(u"K01"_s);
            headers.fieldByName(u"khname"_s)->setAsString(u"华联超市"_s);
            headers.fieldByName(u"username"_s)->setAsString(kOperator);
            for (int l = 0; l < linesOf(n); ++l) {
                lines.append();
                lines.fieldByName(u"xsdid"_s)->setAsString(id);
                lines.fieldByName(u"chid"_s)->setAsString(u"C00%1"_s.arg(l + 1));
                lines.fieldByName(u"quantity1"_s)->setAsFloat(l + 1);
                lines.fieldByName(u"price1"_s)->setAsFloat(2.5);
                lines.fieldByName(u"money1"_s)->setAsFloat((l + 1) * 2.5);
                lines.post();
            }
            headers.post();
            save(id);

            lines.first();
            lines.edit();
            lines.fieldByName(u"quantity1"_s)->setAsFloat(10 + n % 7);
            lines.fieldByName(u"money1"_s)->setAsFloat((10 + n % 7) * 2.5);
            lines.post();
            if (lines.recordCount() > 1) {
                lines.last();
                lines.deleteRecord();
            }
            save(id + u" changed"_s);

            // The client's copy is stale after a command text, so the invoices it deletes
            // are the others.
            if (n % 4 == 3) {
                headers.deleteRecord();
                save(id + u" deleted"_s);
            } else {
                command.setCommandText(u"update xsdzb set price1 = price1 + 1, money1 = quantity1 * (price1 + 1) "
                                       "where xsdid = '%1'"_s.arg(id));
                command.execute();
                ++run.steps;
            }
        }
    } catch (const AppError &e) {
        if (!killed.load())
            run.failure = e.message();
    }
}

int steps(const std::vector<std::unique_ptr<Writer>> &writers)
{
    int total = 0;
    for (const auto &w : writers)
        total += w->steps.load();
    return total;
}

// A value as text that compares the same whichever way it was stored or written into
// the history: numbers by value, truth values as 1 and 0, NULL as "∅".
QString comparable(const QVariant &value)
{
    if (value.isNull())
        return u"∅"_s;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? u"1"_s : u"0"_s;
    const QString text = value.toString();
    if (text == u"true" || text == u"t")
        return u"1"_s;
    if (text == u"false" || text == u"f")
        return u"0"_s;
    bool number = false;
    const double asNumber = text.toDouble(&number);
    return number ? QString::number(asNumber, 'g', 15) : text;
}

// The columns the history keeps, in order.
QStringList columnsOf(const QString &table)
{
    static const QMap<QString, QStringList> columns{
        {u"chfl"_s, {u"chflid"_s, u"chflname"_s}},
        {u"ch"_s, {u"chid"_s, u"chname"_s, u"ggxh"_s, u"jldw"_s, u"chflid"_s}},
        {u"kh"_s, {u"khid"_s, u"khname"_s, u"tel"_s, u"address"_s, u"accountid"_s, u"tax"_s}},
        {u"ywy"_s, {u"ywyid"_s, u"ywyname"_s, u"tel"_s, u"address"_s}},
        {u"xsdtb"_s, {u"xsdid"_s, u"rq"_s, u"khid"_s, u"khname"_s, u"ywyid"_s, u"ywyname"_s, u"username"_s, u"shrname"_s, u"ischeck"_s}},
        {u"xsdzb"_s, {u"xsdid"_s, u"chid"_s, u"chname"_s, u"ggxh"_s, u"jldw"_s, u"quantity1"_s, u"price1"_s, u"money1"_s}},
    };
    return columns.value(table);
}

using Row = QMap<QString, QString>;              // column -> comparable value
using Table = QMap<QString, Row>;                // history key -> row
using Tables = QMap<QString, Table>;             // table name -> rows

// The tracked tables as they are stored.
Tables storedTables(Database &db)
{
    Tables tables;
    for (const auto &[table, key] : kTracked) {
        const QStringList columns = columnsOf(table);
        auto statement = db.prepare(u"select %1, %2 from %3"_s.arg(key, columns.join(u", "_s), table));
        Table &rows = tables[table];
        while (statement->next()) {
            Row row;
            for (int c = 0; c < columns.size(); ++c)
                row.insert(columns.at(c), comparable(statement->value(c + 1)));
            rows.insert(statement->value(0).toString(), row);
        }
    }
    return tables;
}

struct Replay {
    Tables tables;
    qint64 entries = 0;
    QStringList problems; // an entry that does not follow from the ones before it
};

// The tracked tables as the history builds them, one entry after the other.
Replay replayHistory(Database &db)
{
    Replay replay;
    struct Change {
        QString field, before, after;
    };
    struct Entry {
        qint64 seq = -1;
        QString table, key, action;
        QList<Change> changes;
    };
    auto apply = [&](const Entry &entry) {
        if (entry.seq < 0)
            return;
        Table &rows = replay.tables[entry.table];
        const QString where = u"#%1 %2 %3 %4: "_s.arg(entry.seq).arg(entry.table, entry.key, entry.action);
        if (entry.action == u"新增") {
            if (rows.contains(entry.key))
                replay.problems.append(where + u"the row was there already"_s);
            Row row;
            for (const QString &column : columnsOf(entry.table))
                row.insert(column, u"∅"_s);
            for (const Change &c : entry.changes)
                row.insert(c.field, c.after);
            rows.insert(entry.key, row);
            return;
        }
        // A change or delete names the row as it was: its key from the "before" values.
        QString oldKey = entry.key;
        if (entry.table == u"xsdzb") {
            QString xsdid = entry.key.section(u'/', 0, 0), chid = entry.key.section(u'/', 1);
            for (const Change &c : entry.changes) {
                if (c.field == u"xsdid")
                    xsdid = c.before == u"∅" ? QString() : c.before;
                if (c.field == u"chid")
                    chid = c.before == u"∅" ? QString() : c.before;
            }
            oldKey = xsdid + u'/' + chid;
        } else {
            // The other tables' key is their first column.
            for (const Change &c : entry.changes)
                if (c.field == columnsOf(entry.table).value(0))
                    oldKey = c.before;
        }
        if (!rows.contains(oldKey)) {
            replay.problems.append(where + u"no such row"_s);
            return;
        }
        Row row = rows.take(oldKey);
        for (const Change &c : entry.changes)
            if (row.value(c.field) != c.before)
                replay.problems.append(where + u"%1 was %2, the entry says %3"_s.arg(c.field, row.value(c.field), c.before));
        if (entry.action == u"删除")
            return;
        for (const Change &c : entry.changes)
            row.insert(c.field, c.after);
        rows.insert(entry.key, row);
    };

    // One entry may hold several rows (the view gives each its key): a row ends where
    // the entry, the key or the run of distinct columns does.
    auto statement = db.prepare(u"select seq, tablename, rowkey, action, field, \"before\", \"after\" from vhistory order by seq"_s);
    Entry entry;
    QSet<qint64> entries;
    while (statement->next()) {
        const qint64 seq = statement->value(0).toLongLong();
        const QString key = statement->value(2).toString();
        const QString field = statement->value(4).toString();
        const bool columnAgain = std::any_of(entry.changes.cbegin(), entry.changes.cend(),
                                             [&](const Change &c) { return c.field == field; });
        if (seq != entry.seq || key != entry.key || columnAgain) {
            apply(entry);
            entry = Entry{seq, statement->value(1).toString(), key, statement->value(3).toString(), {}};
            entries.insert(seq);
        }
        entry.changes.append({field, comparable(statement->value(5)), comparable(statement->value(6))});
    }
    apply(entry);
    replay.entries = entries.size();
    return replay;
}

// What differs between the stored rows and the replayed ones, for the failure message.
QStringList differences(const Tables &stored, const Tables &replayed)
{
    QStringList found;
    for (const auto &[table, key] : kTracked) {
        const Table s = stored.value(table), r = replayed.value(table);
        for (auto row = s.begin(); row != s.end(); ++row)
            if (!r.contains(row.key()))
                found.append(u"%1 %2 stored without its entry"_s.arg(table, row.key()));
            else if (r.value(row.key()) != row.value())
                found.append(u"%1 %2 stored as %3, the history says %4"_s.arg(
                    table, row.key(), QStringList(row.value().values()).join(u','),
                    QStringList(r.value(row.key()).values()).join(u',')));
        for (auto row = r.begin(); row != r.end(); ++row)
            if (!s.contains(row.key()))
                found.append(u"%1 %2 in the history but not stored"_s.arg(table, row.key()));
    }
    return found;
}

} // namespace

class tst_CrashHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addBackendRows(); }
    void killedMidSaveKeepsHistoryWhole_data();
    void killedMidSaveKeepsHistoryWhole();
};

void tst_CrashHistory::killedMidSaveKeepsHistoryWhole_data()
{
    QTest::addColumn<int>("afterSteps"); // steps the clients finished before the wait
    QTest::addColumn<int>("delayMs");    // then the wait before the kill
    QTest::newRow("at the first saves") << 0 << 15;
    QTest::newRow("after a few saves") << 6 << 0;
    QTest::newRow("mid-stream") << 30 << 37;
    QTest::newRow("later") << 80 << 113;
}

void tst_CrashHistory::killedMidSaveKeepsHistoryWhole()
{
    QFETCH_GLOBAL(QString, backend);
    QFETCH(int, afterSteps);
    QFETCH(int, delayMs);
    std::unique_ptr<TestLocation> location;
    try {
        location = std::make_unique<TestLocation>(backend);
    } catch (const std::exception &e) {
        QFAIL(e.what());
    }
    {
        auto db = location->open();
        operators::addOrReset(*db, kOperator, kPassword);
        db->setChangeAuthor(u"admin"_s, u"local"_s);
        db->execute(u"insert into chfl (chflid, chflname) values ('01', '食品'), ('01-001', '饮料')"_s);
        db->execute(u"insert into ch (chid, chname, ggxh, jldw, chflid) values ('C001', '可乐', '500ml', '瓶', '01-001'), "
                    "('C002', '雪碧', '500ml', '瓶', '01-001'), ('C003', '矿泉水', '550ml', '瓶', '01-001'), "
                    "('C004', '橙汁', '1L', '盒', '01-001'), ('C005', '牛奶', '250ml', '盒', '01-001')"_s);
        db->execute(u"insert into kh (khid, khname) values ('K01', '华联超市')"_s);
    }

    BrontideProcess server(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(server.start(serverArguments(location->location())), server.describe().constData());

    std::atomic<bool> killed{false};
    std::vector<std::unique_ptr<Writer>> writers;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        writers.push_back(std::make_unique<Writer>());
        threads.emplace_back(writeInvoices, server.port(), w, std::cref(killed), std::ref(*writers.back()));
    }
    // On a failed check the writers still end, with the server.
    const auto joinWriters = qScopeGuard([&] {
        killed = true;
        if (server.running())
            ::kill(pid_t(server.processId()), SIGKILL);
        for (std::thread &t : threads)
            t.join();
    });
    QVERIFY2(QTest::qWaitFor([&] { return steps(writers) >= afterSteps; }, 60000), qPrintable(server.err()));
    QTest::qSleep(delayMs);
    killed = true;
    QCOMPARE(::kill(pid_t(server.processId()), SIGKILL), 0);
    for (std::thread &t : threads)
        t.join();
    threads.clear();
    for (const auto &w : writers)
        QVERIFY2(w->failure.isEmpty(), qPrintable(w->failure));
    const int done = steps(writers);
    QVERIFY(server.waitFor([&] { return !server.running(); }));

    // Started again on what the killed server left, it serves and its saves chain on.
    BrontideProcess restarted(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(restarted.start(serverArguments(location->location())), restarted.describe().constData());
    {
        std::atomic<bool> stopAfterOne{false};
        Writer after;
        // An invoice saved, changed and changed by a command text; then the server stops.
        std::thread one(writeInvoices, restarted.port(), 9, std::cref(stopAfterOne), std::ref(after));
        const bool wrote = QTest::qWaitFor([&] { return after.steps.load() >= 3; }, 30000);
        stopAfterOne = true;
        QVERIFY(restarted.stop());
        one.join();
        QVERIFY2(after.failure.isEmpty(), qPrintable(after.failure));
        QVERIFY(wrote);
    }

    const auto db = location->open();
    const Replay replay = replayHistory(*db);
    QVERIFY2(replay.problems.isEmpty(), qPrintable(replay.problems.mid(0, 10).join(u'\n')));
    const Tables stored = storedTables(*db);
    QVERIFY(stored.value(u"xsdtb"_s).contains(u"W9-00000"_s)); // saved after the restart
    const QStringList found = differences(stored, replay.tables);
    QVERIFY2(found.isEmpty(), qPrintable(found.mid(0, 10).join(u'\n')));

    BrontideProcess verify(QStringLiteral(BRONTIDE_PATH));
    QVERIFY2(verify.runToEnd({u"--database"_s, location->location(), u"--verify-history"_s}), verify.describe().constData());
    QVERIFY2(verify.exitCode() == 0, verify.describe().constData());
    QVERIFY2(verify.out().contains(u"共 %1 条"_s.arg(replay.entries)), verify.describe().constData());
    qInfo("%s: %d steps before the kill, %lld history entries, %lld invoices stored", qPrintable(backend), done,
          replay.entries, qint64(stored.value(u"xsdtb"_s).size()));
}

QTEST_GUILESS_MAIN(tst_CrashHistory)
#include "tst_crashhistory.moc"
