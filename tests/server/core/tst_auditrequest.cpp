// Auditing through a real server on both backends: the audit request's refusals and
// conflicts, and saves (applyUpdates) of an audited invoice refused record by record
// while those of an invoice not audited are stored with their history entries, naming
// the operator and the client's address.
#include "Cell.h"
#include "HistoryChain.h"
#include "AuditRequest.h"
#include "AuditRules.h"
#include "NetFixture.h"

using namespace net;
using namespace Qt::StringLiterals;

namespace {

// Cells travel by position, so the order here is part of the tests: savesOfAuditedInvoices changes
// index 3 (khname) and index 7 (shrname). Moving a field means changing those numbers too.
const QStringList kHeaderFields{u"xsdid"_s, u"rq"_s, u"khid"_s, u"khname"_s, u"ywyid"_s, u"ywyname"_s,
                                u"username"_s, u"shrname"_s, u"ischeck"_s};
// Index 5 is quantity1, which the "line modified" route changes; the "line inserted" route writes
// its eight cells in this order.
const QStringList kLineFields{u"xsdid"_s, u"chid"_s, u"chname"_s, u"ggxh"_s, u"jldw"_s, u"quantity1"_s, u"price1"_s, u"money1"_s};

// FP001 issued by 张三 with two lines; FP002 issued by 李四; FP003 issued by 张三 and
// audited by 李四, who alone holds the audit right.
void seed(Database &db)
{
    db.execute(u"insert into kh (khid, khname) values ('K01', '华联')"_s);
    db.execute(u"insert into chfl (chflid, chflname) values ('01', '食品'), ('01-001', '饮料')"_s);
    db.execute(u"insert into ch (chid, chname, chflid) values ('G1', '可乐', '01-001'), ('G2', '雪碧', '01-001')"_s);
    db.execute(u"insert into xsdtb (xsdid, rq, khid, khname, username) values ('FP001', '2025-07-01', 'K01', '华联', '张三'), "
               "('FP002', '2025-07-02', 'K01', '华联', '李四'), ('FP003', '2025-07-03', 'K01', '华联', '张三')"_s);
    // FP001 and FP003 each need at least one line, because the line routes of
    // savesOfAuditedInvoices change the first one.
    db.execute(u"insert into xsdzb (xsdid, chid, chname, quantity1, price1, money1) values "
               "('FP001', 'G1', '可乐', 2, 3.5, 7), ('FP001', 'G2', '雪碧', 1, 2, 2), ('FP003', 'G1', '可乐', 1, 3.5, 3.5)"_s);
    // 李四 is index 1 of seedOperators, so auditor 1 in the rows has the right and auditor 0 has
    // not.
    db.execute(u"update user1 set canaudit = true where username = '李四'"_s);
    // The rule is on only around the update that marks FP003 as audited, and off again before the
    // tests go on using this same connection.
    db.setChangeRule(ChangeRule::Auditing, true);
    db.execute(u"update xsdtb set ischeck = true, shrname = '李四' where xsdid = 'FP003'"_s);
    db.setChangeRule(ChangeRule::Auditing, false);
}

QCborArray rowOf(Statement &statement)
{
    // The statement must already stand on a row; the cells follow the order of the select list.
    QCborArray cells;
    for (int c = 0; c < statement.columnCount(); ++c)
        cells.append(cellToCbor(statement.value(c)));
    return cells;
}

// The invoice as a client fetched it: the header and its lines, unchanged.
QCborMap shown(Database &db, const QString &xsdid)
{
    // The select list is built from the same field list that changeLog sends, so names and cells
    // cannot drift apart.
    auto header = db.prepare(u"select "_s + kHeaderFields.join(u", "_s) + u" from xsdtb where xsdid = :x"_s);
    header->bind({{u"x"_s, xsdid}});
    if (!header->next())
        return {};
    QCborArray lines;
    // Ordering by chid makes the first line predictable: G1 for both FP001 and FP003.
    auto line = db.prepare(u"select "_s + kLineFields.join(u", "_s) + u" from xsdzb where xsdid = :x order by chid"_s);
    line->bind({{u"x"_s, xsdid}});
    while (line->next())
        lines.append(QCborMap{{k("id"), 2 + lines.size()}, {k("kind"), u"unchanged"_s}, {k("old"), rowOf(*line)}});
    return QCborMap{{k("id"), 1}, {k("kind"), u"unchanged"_s}, {k("old"), rowOf(*header)}, {k("details"), lines}};
}

QCborMap changeLog(const QCborArray &changes)
{
    return QCborMap{{k("fields"), QCborArray::fromStringList(kHeaderFields)},
                    {k("detailField"), u"ADOQueryxsdzb"_s},
                    {k("detailFields"), QCborArray::fromStringList(kLineFields)},
                    {k("changes"), changes}};
}

QCborMap auditRequest(const QString &action, const QCborMap &invoice)
{
    // An audit sends the invoice exactly as it was shown, old cells only; these are what the
    // conflict rows of refusals make outdated.
    return QCborMap{{k("op"), proto::op::Audit}, {k("action"), action}, {k("delta"), changeLog({invoice})}};
}

QString scalar(Database &db, const QString &sql)
{
    // Only the first column of the first row is read, so queries ending in "order by seq desc"
    // yield the newest entry. A database null gives ∅ and no row gives an empty string, which
    // keeps the two apart.
    auto statement = db.prepare(sql);
    return statement->next() ? (statement->isNull(0) ? u"∅"_s : statement->value(0).toString()) : QString();
}

} // namespace

// Every test starts its own server on a copy of the seeded database, fills it through a second
// connection, and then talks to it as a client by hand-built requests. The answer is checked
// first, then what the tables and the history hold, again through that second connection. One
// group sends audit requests, the other sends ordinary saves of audited and unaudited invoices.
class tst_AuditRequest : public QObject {
    Q_OBJECT
private slots:
    // These are global rows, so every test below runs once for each backend listed there.
    void initTestCase_data() { addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // This must happen before a test body runs, because the TestServer constructor reads the
        // backend when it copies the database.
        currentBackend() = backend;
    }
    void refusals_data();
    void refusals();
    void beforeLogin();
    void savesOfAuditedInvoices_data();
    void savesOfAuditedInvoices();
};

void tst_AuditRequest::refusals_data()
{
    QTest::addColumn<int>("auditor");          // index into the seeded operators
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("xsdid");
    QTest::addColumn<bool>("ownAllowed");       // audit-own-invoices
    QTest::addColumn<QString>("changedMeanwhile"); // a statement another user ran since the invoice was shown
    QTest::addColumn<QString>("refusal");       // empty: done
    QTest::addColumn<bool>("conflict");

    using namespace audit;
    // Serves both as "no statement in between" and as "no refusal"; the test asks only whether the
    // string is empty.
    const QString none;
    QTest::newRow("audited") << 1 << u"audit"_s << u"FP001"_s << false << none << none << false;
    QTest::newRow("un-audited") << 1 << u"unaudit"_s << u"FP003"_s << false << none << none << false;
    // 张三 asks about an invoice issued by 李四, so the missing right is the only ground for refusing.
    QTest::newRow("no right") << 0 << u"audit"_s << u"FP002"_s << false << none << QString::fromUtf8(kNoRight) << false;
    QTest::newRow("no right to un-audit") << 0 << u"unaudit"_s << u"FP003"_s << false << none << QString::fromUtf8(kNoRight) << false;
    QTest::newRow("already audited") << 1 << u"audit"_s << u"FP003"_s << false << none << QString::fromUtf8(kAlreadyAudited) << false;
    QTest::newRow("not audited") << 1 << u"unaudit"_s << u"FP001"_s << false << none << QString::fromUtf8(kNotAudited) << false;
    // 李四 holds the right but issued FP002. The next row differs only in the server option and must
    // succeed.
    QTest::newRow("own invoice") << 1 << u"audit"_s << u"FP002"_s << false << none << QString::fromUtf8(kSamePerson) << false;
    QTest::newRow("own invoice, allowed") << 1 << u"audit"_s << u"FP002"_s << true << none << none << false;
    QTest::newRow("header changed since shown")
        << 1 << u"audit"_s << u"FP001"_s << false << u"update xsdtb set khname = '物美' where xsdid = 'FP001'"_s
        << QString::fromUtf8(kChangedSinceShown) << true;
    // No xsdid is needed in the condition, since FP001 has the only G2 line.
    QTest::newRow("line changed since shown")
        << 1 << u"audit"_s << u"FP001"_s << false << u"update xsdzb set quantity1 = 5 where chid = 'G2'"_s
        << QString::fromUtf8(kChangedSinceShown) << true;
    // The new line repeats G1, a chid the invoice already has, so comparing the set of chids alone
    // would miss it.
    QTest::newRow("line added since shown")
        << 1 << u"audit"_s << u"FP001"_s << false << u"insert into xsdzb (xsdid, chid) values ('FP001', 'G1')"_s
        << QString::fromUtf8(kChangedSinceShown) << true;
    // An invoice that has vanished must be answered as a conflict like any other change.
    QTest::newRow("deleted since shown")
        << 1 << u"audit"_s << u"FP001"_s << false << u"delete from xsdtb where xsdid = 'FP001'"_s
        << QString::fromUtf8(kChangedSinceShown) << true;
}

void tst_AuditRequest::refusals()
{
    QFETCH(int, auditor);
    QFETCH(QString, action);
    QFETCH(QString, xsdid);
    QFETCH(bool, ownAllowed);
    QFETCH(QString, changedMeanwhile);
    QFETCH(QString, refusal);
    QFETCH(bool, conflict);

    TestServer server([&](ServerOptions &options) { options.auditOwnInvoices = ownAllowed; });
    auto db = server.openDatabase();
    seed(*db);
    // The invoice is read before the other user's statement runs; the other way round the request
    // would carry current data and there would be no conflict.
    const QCborMap invoice = shown(*db, xsdid);
    if (!changedMeanwhile.isEmpty())
        db->execute(changedMeanwhile);
    // Puts all invoices in one string, at first "FP001:-,FP002:-,FP003:李四", so an auditor written
    // to the wrong invoice shows up too. The backends differ in the aggregate's name, hence the
    // two texts.
    const QString invoices = u"select string_agg(x, ',') from (select xsdid || ':' || coalesce(shrname, '-') as x "
                             "from xsdtb order by xsdid) as t"_s;
    const QString sqliteInvoices = u"select group_concat(x, ',') from (select xsdid || ':' || coalesce(shrname, '-') as x "
                                   "from xsdtb order by xsdid)"_s;
    const QString &listing = server.location->isPostgres() ? invoices : sqliteInvoices;
    // Both snapshots are taken after the other user's change, so any later difference comes from
    // the request.
    const QString before = scalar(*db, listing);
    const QString entries = scalar(*db, u"select count(*) from brontide_history"_s);

    RawClient client(server.port());
    QVERIFY(client.open(auditor));
    const QCborMap answer = client.request(auditRequest(action, invoice));
    if (!refusal.isEmpty()) {
        QVERIFY(!isOk(answer));
        QCOMPARE(errorOf(answer), refusal);
        // A missing "conflict" key reads as false, so plain refusals need not carry it.
        QCOMPARE(answer.value(k("conflict")).toBool(), conflict);
        QCOMPARE(scalar(*db, listing), before);
        QCOMPARE(scalar(*db, u"select count(*) from brontide_history"_s), entries);
        return;
    }
    QVERIFY2(isOk(answer), qPrintable(errorOf(answer)));
    const bool audits = action == u"audit";
    QCOMPARE(answer.value(k("ischeck")).toBool(), audits);
    // Un-auditing must answer with an explicit null: a missing key would read as undefined, which
    // does not equal null.
    QCOMPARE(answer.value(k("shrname")), audits ? QCborValue(seedOperators()[auditor].first) : QCborValue(QCborValue::Null));
    QCOMPARE(scalar(*db, u"select coalesce(shrname, '∅') from xsdtb where xsdid = '%1'"_s.arg(xsdid)),
             audits ? seedOperators()[auditor].first : u"∅"_s);
    // One entry, in the history's own words, naming who did it from where.
    const QString last = u"select username || '|' || address || '|' || action || '|' || rowkey from vhistory "
                         "where field = 'ischeck' order by seq desc"_s;
    QCOMPARE(scalar(*db, last), seedOperators()[auditor].first + u"|127.0.0.1|"_s + (audits ? u"审核|"_s : u"弃审|"_s) + xsdid);
    // The entry must also hold both values of the flag: 0>1 for an audit, 1>0 for the way back.
    QCOMPARE(scalar(*db, u"select coalesce(before, '∅') || '>' || coalesce(after, '∅') from vhistory "
                         "where field = 'ischeck' order by seq desc"_s),
             audits ? u"0>1"_s : u"1>0"_s);
    QVERIFY(history::verify(*db).intact);
}

void tst_AuditRequest::beforeLogin()
{
    TestServer server;
    auto db = server.openDatabase();
    seed(*db);
    RawClient client(server.port());
    // Hello succeeds and Login is left out on purpose, so the refusal can only come from the
    // missing login.
    QVERIFY(isOk(client.hello()));
    const QCborMap answer = client.request(auditRequest(u"audit"_s, shown(*db, u"FP001"_s)));
    QCOMPARE(errorOf(answer), u"请先登录"_s);
    QCOMPARE(scalar(*db, u"select coalesce(shrname, '∅') from xsdtb where xsdid = 'FP001'"_s), u"∅"_s);
}

void tst_AuditRequest::savesOfAuditedInvoices_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<bool>("audited");
    // Five routes, each with an audited and an unaudited invoice, make ten rows per backend.
    for (const char *route : {"header modified", "line inserted", "line deleted", "line modified", "auditor set"})
        for (bool audited : {true, false})
            QTest::addRow("%s, %s", route, audited ? "audited" : "not audited") << QString::fromLatin1(route) << audited;
}

void tst_AuditRequest::savesOfAuditedInvoices()
{
    QFETCH(QString, route);
    QFETCH(bool, audited);

    TestServer server;
    auto db = server.openDatabase();
    seed(*db);
    // Both invoices were issued by 张三, who also does the saving, so a pair of rows differs in the
    // audit state and not in the person.
    const QString xsdid = audited ? u"FP003"_s : u"FP001"_s;
    QCborMap invoice = shown(*db, xsdid);
    const QCborArray header = invoice.value(k("old")).toArray();
    QCborArray lines = invoice.value(k("details")).toArray();
    // Header routes rebuild the record with old and new cells and no details. The line routes
    // below keep the header "unchanged", so their change reaches the server only through the
    // detail records.
    if (route == u"header modified" || route == u"auditor set") {
        QCborArray changed = header;
        if (route == u"header modified")
            changed[3] = u"物美"_s;
        else
            changed[7] = u"王五"_s;
        invoice = QCborMap{{k("id"), 1}, {k("kind"), u"modify"_s}, {k("old"), header}, {k("new"), changed}};
    } else if (route == u"line inserted") {
        // insert replaces the whole details array, so the stored lines are not sent along. The new
        // record has no old cells.
        invoice.insert(k("details"), QCborArray{QCborMap{{k("id"), 9}, {k("kind"), u"insert"_s},
                                                         {k("new"), QCborArray{xsdid, u"G2"_s, u"雪碧"_s, {}, {}, 1, 2, 2}}}});
    } else {
        // Covers deleting and modifying: a delete keeps just its old cells, while a modify gets
        // new ones as well, with quantity1 set to 9.
        QCborMap line = lines.first().toMap();
        line.insert(k("kind"), route == u"line deleted" ? u"delete"_s : u"modify"_s);
        if (route == u"line modified") {
            QCborArray changed = line.value(k("old")).toArray();
            changed[5] = 9;
            line.insert(k("new"), changed);
        }
        invoice.insert(k("details"), QCborArray{line});
    }
    const QString stored = u"select count(*) from xsdzb where xsdid = '%1'"_s.arg(xsdid);
    const QString linesBefore = scalar(*db, stored);
    const qint64 entries = scalar(*db, u"select count(*) from brontide_history"_s).toLongLong();

    RawClient client(server.port());
    // Operator 0 has no audit right; ordinary saves must work without it.
    QVERIFY(client.open(0));
    const QCborMap answer = client.request(QCborMap{{k("op"), proto::op::ApplyUpdates},
                                                    {k("provider"), u"DataSetProviderxsdtb"_s},
                                                    {k("delta"), changeLog({invoice})},
                                                    {k("maxErrors"), 0}});
    // The request as a whole succeeds even when a record is refused; refusals are listed under
    // "errors".
    QVERIFY2(isOk(answer), qPrintable(errorOf(answer)));
    const QCborArray errors = answer.value(k("errors")).toArray();
    // Setting shrname through a save is refused whatever the invoice's state, so this route is
    // never stored.
    const bool refused = audited || route == u"auditor set";
    if (refused) {
        QVERIFY(!errors.isEmpty());
        // The lock takes precedence: "auditor set" on FP003 gives kAuditedLocked, and only on the
        // unaudited FP001 does it give kAuditFieldsOnly.
        QCOMPARE(errors.first().toMap().value(k("message")).toString(),
                 QString::fromUtf8(route == u"auditor set" && !audited ? auditrules::kAuditFieldsOnly : auditrules::kAuditedLocked));
        // A refused save must leave no trace: no new history entry, the same number of lines, and
        // the customer name not turned into 物美.
        QCOMPARE(scalar(*db, u"select count(*) from brontide_history"_s).toLongLong(), entries);
        QCOMPARE(scalar(*db, stored), linesBefore);
        QCOMPARE(scalar(*db, u"select khname from xsdtb where xsdid = '%1'"_s.arg(xsdid)), u"华联"_s);
        return;
    }
    QVERIFY2(errors.isEmpty(), qPrintable(errors.first().toMap().value(k("message")).toString()));
    // Each route changes one record, which must add exactly one entry, whether it was the header
    // or a line.
    QCOMPARE(scalar(*db, u"select count(*) from brontide_history"_s).toLongLong(), entries + 1);
    QCOMPARE(scalar(*db, u"select username || '|' || address || '|' || xsdid from vhistory order by seq desc"_s),
             u"张三|127.0.0.1|"_s + xsdid);
    // The history chain must still verify after an entry written by a save, as it does after an
    // audit.
    QVERIFY(history::verify(*db).intact);
}

QTEST_GUILESS_MAIN(tst_AuditRequest)
#include "tst_auditrequest.moc"
