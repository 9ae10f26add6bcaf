// The history's changes text on SQLite comes from a C++ function; it must be byte for
// byte what the same entry spelt in SQL (json_array over each value as the history
// shows it) gives, and a changed column must be exactly one that IS NOT its old value.
#include "DbFixture.h"

using namespace Qt::StringLiterals;

class TestSqliteHistoryText : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void valuesReadAsInSql_data();
    void valuesReadAsInSql();
    void realsReadAsInSql();
    void changedColumnsAreThoseThatDiffer();
    void unchangedRowGivesNoChanges();

private:
    TempDatabase m_file;
    std::unique_ptr<Database> m_db;
};

namespace {

// Every kind of value a column can hold, as SQL.
const QStringList kValues = {
    u"NULL"_s, u"0"_s, u"-7"_s, u"2.0"_s, u"2.5"_s, u"-0.0"_s, u"1e20"_s, u"-1e300"_s,
    u"12345678901234567.0"_s, u"1.0/3"_s, u"0.1"_s, u"19.99"_s, u"-2.675"_s, u"0.1 + 0.2"_s, u"0.0001234"_s,
    u"0.00001234"_s, u"123456789012.345"_s, u"999999999999999.9"_s, u"307321117812513.5"_s, u"123.0001220703125"_s, u"9223372036854775807"_s, u"''"_s, u"'  '"_s,
    u"'可乐 500ml'"_s, u"'a\"b\\c'"_s, u"char(10, 9, 13, 8, 12, 1, 31, 127)"_s, u"'2'"_s, u"x'41e4b8ad'"_s,
};

// A value as the history shows it, in SQL: a whole REAL without its ".0".
QString shownInSql(const QString &v)
{
    return u"CASE WHEN typeof(%1) = 'real' AND %1 = CAST(%1 AS INTEGER) THEN CAST(CAST(%1 AS INTEGER) AS TEXT) "
           "ELSE CAST(%1 AS TEXT) END"_s.arg(v);
}

} // namespace

void TestSqliteHistoryText::initTestCase()
{
    m_db = m_file.open();
}

void TestSqliteHistoryText::valuesReadAsInSql_data()
{
    QTest::addColumn<QString>("value");
    for (const QString &v : kValues)
        QTest::newRow(qPrintable(v)) << v;
}

void TestSqliteHistoryText::valuesReadAsInSql()
{
    QFETCH(QString, value);
    // A new row keeps its set columns, a deleted row every column.
    const QString inserted = scalar(*m_db, u"select brontide_changes('I', 'c', NULL, %1, 'k', NULL, 'K1')"_s.arg(value))
                                 .toString();
    const QString insertedInSql =
        scalar(*m_db, u"select '[' || CASE WHEN %1 IS NOT NULL THEN json_array('c', NULL, %2) || ',' ELSE '' END "
                      "|| json_array('k', NULL, 'K1') || ']'"_s.arg(value, shownInSql(value)))
            .toString();
    QCOMPARE(inserted, insertedInSql);
    const QString deleted = scalar(*m_db, u"select brontide_changes('D', 'c', %1, NULL)"_s.arg(value)).toString();
    const QString deletedInSql =
        scalar(*m_db, u"select '[' || json_array('c', %1, NULL) || ']'"_s.arg(shownInSql(value))).toString();
    QCOMPARE(deleted, deletedInSql);
    const QString updated = scalar(*m_db, u"select brontide_changes('U', 'c', 'x', %1)"_s.arg(value)).toString();
    const QString updatedInSql =
        scalar(*m_db, u"select '[' || json_array('c', 'x', %1) || ']'"_s.arg(shownInSql(value))).toString();
    QCOMPARE(updated, updatedInSql);
}

// Numbers of every size and spelling, many of them: prices, quantities and amounts of
// a few decimals, fractions, tiny and huge values, and values halfway between two
// 15-digit spellings. A REAL's text may be written without SQLite only where it must
// come out the same.
void TestSqliteHistoryText::realsReadAsInSql()
{
    const QString values = u"with recursive n(i, r) as (select 0, random() union all select i + 1, random() from n "
                           "where i < 40000), v(x) as ("
                           "select (r % 100000000) / 100.0 from n union all "
                           "select (r % 1000000) / 7.0 from n where i < 10000 union all "
                           "select r / 1e3 from n where i < 10000 union all "
                           "select r * 1e-22 from n where i < 5000 union all "
                           "select (r % 1000000000000000) + 0.5 from n where i < 5000 union all "
                           "select (r % 10000) + (r % 4096) / 4096.0 from n where i < 5000)"_s;
    const qint64 total = count(*m_db, u"%1 select count(*) from v"_s.arg(values));
    QCOMPARE(total, qint64(40001 + 10000 * 2 + 5000 * 3));
    const qint64 differing = count(*m_db, u"%1 select count(*) from v where brontide_changes('D', 'c', x, NULL) "
                                           "<> '[' || json_array('c', %2, NULL) || ']'"_s
                                              .arg(values, shownInSql(u"x"_s)));
    QCOMPARE(differing, qint64(0));
}

void TestSqliteHistoryText::changedColumnsAreThoseThatDiffer()
{
    QStringList rows;
    for (const QString &v : kValues)
        rows << u"(%1)"_s.arg(v);
    const QString pairs = u"with v(x) as (values %1) select a.x as old, b.x as new from v as a, v as b"_s
                              .arg(rows.join(u", "_s));
    QCOMPARE(count(*m_db, u"select count(*) from (%1)"_s.arg(pairs)), qint64(kValues.size() * kValues.size()));
    // Of all pairs, those where the function and IS NOT disagree: none.
    const qint64 disagreeing = count(
        *m_db, u"select count(*) from (%1) where (brontide_changes('U', 'c', old, new) is not null) <> (new is not old)"_s
                   .arg(pairs));
    QCOMPARE(disagreeing, qint64(0));
}

void TestSqliteHistoryText::unchangedRowGivesNoChanges()
{
    QVERIFY(scalar(*m_db, u"select brontide_changes('U', 'a', 1, 1.0, 'b', 'x', 'x', 'c', NULL, NULL)"_s).isNull());
    QVERIFY(scalar(*m_db, u"select brontide_changes('I', 'a', NULL, NULL)"_s).isNull());
    QCOMPARE(scalar(*m_db, u"select brontide_changes('U', 'a', 1, 1.0, 'b', 'x', 'y')"_s).toString(),
             u"[[\"b\",\"x\",\"y\"]]"_s);
}

QTEST_GUILESS_MAIN(TestSqliteHistoryText)
#include "tst_sqlitehistorytext.moc"
