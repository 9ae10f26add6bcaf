// The statements of the sales-order list and the customer summary, built without any
// window or server: condition order, bound values, empty versus blank entries,
// numbers, dates and totals text.
#include "CustomerSummaryQuery.h"
#include "DateText.h"
#include "Error.h"
#include "SalesListQuery.h"
#include "TotalText.h"

#include <QTest>
#include <functional>

using Setter = std::function<void(SalesListEntries &, const QString &)>;
// QTest keeps table cells as meta types, so the function type must be known to that system before
// it can serve as a column.
Q_DECLARE_METATYPE(Setter)

namespace {
// Sets only the two dates, which alone yield the parameters rq1 and rq2. Tests that change one
// more entry can therefore count on exactly one parameter being added.
SalesListEntries plainEntries()
{
    SalesListEntries e;
    e.from = QDate(2024, 1, 1);
    e.to = QDate(2024, 12, 31);
    return e;
}

// Keeps order and duplicates, so callers can check both the sequence of the bindings and that a
// name is bound only once.
QStringList names(const ParamList &params)
{
    QStringList list;
    for (const Param &p : params)
        list.append(p.name);
    return list;
}
} // namespace

class ReportConditions : public QObject {
    Q_OBJECT
private slots:
    void everyConditionInOrderWithBoundValues();
    void textEntries_data();
    void textEntries();
    void numberEntries_data();
    void numberEntries();
    void summaryCustomerCode_data();
    void summaryCustomerCode();
    void dateTextFollowsCalendarOrder();
    void totalsText_data();
    void totalsText();
};

// Fills every entry at once, so the text and the parameter list show the complete order. The
// positions used below depend on it: 1 is rq1, 4 is xsdid2, 9 is sl2 and 11 is je2.
void ReportConditions::everyConditionInOrderWithBoundValues()
{
    SalesListEntries e = plainEntries();
    e.username = QStringLiteral("张三");
    e.xsdidFrom = QStringLiteral("XS001");
    // The apostrophe would break a statement that pasted the value between quotes. Bound as a
    // parameter it must arrive unchanged.
    e.xsdidTo = QStringLiteral("XS'9");
    e.khid = QStringLiteral("K01");
    e.ywyid = QStringLiteral("Y01");
    e.chid = QStringLiteral("C001");
    e.quantityFrom = QStringLiteral("1");
    e.quantityTo = QStringLiteral(" 2.5 ");
    e.moneyFrom = QStringLiteral("3");
    e.moneyTo = QStringLiteral("4e2");
    const SqlCommand c = SalesListQuery::conditions(e);
    // The text starts with " and", so it can only follow an existing where condition. The totals
    // and the list supply one with xsdid<> ' '.
    QCOMPARE(c.text, QStringLiteral(" and username=:username and rq>=:rq1 and rq<=:rq2 and xsdid>=:xsdid1"
                                    " and xsdid<=:xsdid2 and khid=:khid and ywyid=:ywyid and chid=:chid"
                                    " and quantity1>=:sl1 and quantity1<=:sl2 and money1>=:je1 and money1<=:je2"));
    QCOMPARE(names(c.params), (QStringList{"username", "rq1", "rq2", "xsdid1", "xsdid2", "khid", "ywyid", "chid",
                                           "sl1", "sl2", "je1", "je2"}));
    QCOMPARE(c.params.at(4).value, QVariant(QStringLiteral("XS'9")));
    QCOMPARE(c.params.at(1).value, QVariant(QStringLiteral("2024-01-01")));
    QCOMPARE(c.params.at(9).value.typeId(), QMetaType::Double);
    QCOMPARE(c.params.at(9).value.toDouble(), 2.5);
    QCOMPARE(c.params.at(11).value.toDouble(), 400.0);

    // Both statements are built from the same conditions. The totals append the text as it is,
    // while the list rewrites just the two rq comparisons and keeps the placeholder names.
    const SqlCommand totals = SalesListQuery::totals(c);
    QCOMPARE(totals.text, QStringLiteral("select sum(quantity1) as sl, sum(money1) as je  from  xsdview where xsdid<> ' '")
                              + c.text);
    // The list's date range is written as expressions (it is read in packets by date).
    QCOMPARE(SalesListQuery::list(c).text,
             QStringLiteral("select * from xsdview where xsdid<> ' ' and username=:username and rq||''>=:rq1"
                            " and rq||''<=:rq2 and xsdid>=:xsdid1 and xsdid<=:xsdid2 and khid=:khid and ywyid=:ywyid"
                            " and chid=:chid and quantity1>=:sl1 and quantity1<=:sl2 and money1>=:je1"
                            " and money1<=:je2"));
    QCOMPARE(totals.params, c.params);
}

void ReportConditions::textEntries_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("text");
    // Pairs each placeholder name with the setter of its entry, so one test body covers all six
    // fields with three texts each, 18 rows in total.
    const std::pair<const char *, Setter> fields[] = {
        {"username", [](SalesListEntries &e, const QString &t) { e.username = t; }},
        {"xsdid1", [](SalesListEntries &e, const QString &t) { e.xsdidFrom = t; }},
        {"xsdid2", [](SalesListEntries &e, const QString &t) { e.xsdidTo = t; }},
        {"khid", [](SalesListEntries &e, const QString &t) { e.khid = t; }},
        {"ywyid", [](SalesListEntries &e, const QString &t) { e.ywyid = t; }},
        {"chid", [](SalesListEntries &e, const QString &t) { e.chid = t; }},
    };
    for (const auto &[marker, set] : fields) {
        QTest::addRow("%s empty", marker) << set << QString::fromLatin1(marker) << QString();
        QTest::addRow("%s blank", marker) << set << QString::fromLatin1(marker) << QStringLiteral(" ");
        // Blanks outside and inside make the typed text differ from its trimmed form, so any
        // trimming or squeezing would show in the bound value.
        QTest::addRow("%s padded", marker) << set << QString::fromLatin1(marker) << QStringLiteral(" K 1 ");
    }
}

void ReportConditions::textEntries()
{
    QFETCH(Setter, set);
    QFETCH(QString, marker);
    QFETCH(QString, text);
    SalesListEntries e = plainEntries();
    set(e, text);
    const SqlCommand c = SalesListQuery::conditions(e);
    const QStringList bound = names(c.params);
    // Only a truly empty text drops the condition. A single blank counts as an entry and goes on
    // to the checks below.
    if (text.isEmpty()) {
        QCOMPARE(bound, (QStringList{"rq1", "rq2"}));
        return;
    }
    // Besides ruling out a double binding, this makes sure indexOf finds the name before its
    // result is used as a position.
    QCOMPARE(bound.count(marker), 1);
    QCOMPARE(c.params.at(bound.indexOf(marker)).value, QVariant(text)); // as typed, blanks kept
    // The value must not appear in the statement itself. For a blank entry the trimmed text is
    // empty, and every string contains the empty string, so a quoted blank is searched for
    // instead.
    QVERIFY(!c.text.contains(text.trimmed().isEmpty() ? QStringLiteral("' '") : text.trimmed()));
}

void ReportConditions::numberEntries_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("caption");
    const Setter quantityFrom = [](SalesListEntries &e, const QString &t) { e.quantityFrom = t; };
    const Setter moneyTo = [](SalesListEntries &e, const QString &t) { e.moneyTo = t; };
    QTest::newRow("decimal") << quantityFrom << "2.5" << true << 2.5 << "数量";
    QTest::newRow("blanks around") << moneyTo << " 12 " << true << 12.0 << "金额";
    QTest::newRow("negative") << moneyTo << "-3.25" << true << -3.25 << "金额";
    QTest::newRow("letters") << quantityFrom << "abc" << false << 0.0 << "数量";
    // Blanks are refused, not treated as no entry, unlike an empty number field, which adds no
    // condition.
    QTest::newRow("only blanks") << quantityFrom << "   " << false << 0.0 << "数量";
    QTest::newRow("number then text") << moneyTo << "12元" << false << 0.0 << "金额";
    QTest::newRow("comma decimal") << moneyTo << "2,5" << false << 0.0 << "金额";
    QTest::newRow("not a number") << quantityFrom << "nan" << false << 0.0 << "数量";
    QTest::newRow("infinite") << moneyTo << "inf" << false << 0.0 << "金额";
}

void ReportConditions::numberEntries()
{
    QFETCH(Setter, set);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    QFETCH(QString, caption);
    SalesListEntries e = plainEntries();
    set(e, text);
    if (!valid) {
        try {
            SalesListQuery::conditions(e);
            QFAIL("a text that is no number was taken");
        } catch (const AppError &error) {
            // The message must name the field and quote the text as typed, including the three
            // blanks of the "only blanks" row.
            QVERIFY2(error.message().contains(caption) && error.message().contains(text), qPrintable(error.message()));
        }
        // The call below would throw for a refused text and end the test with an unexpected
        // exception.
        return;
    }
    const SqlCommand c = SalesListQuery::conditions(e);
    // Two dates plus the one number give three parameters, with the number last because its
    // condition follows the dates.
    QCOMPARE(c.params.size(), 3);
    QCOMPARE(c.params.last().value.toDouble(), value);
}

// The summary treats blanks differently from the list: a khid of blanks only adds no condition
// here, while the list binds it. A code with blanks around it is still bound untrimmed.
void ReportConditions::summaryCustomerCode_data()
{
    QTest::addColumn<QString>("khid");
    QTest::addColumn<bool>("condition");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false;
    QTest::newRow("code") << QStringLiteral("K01") << true;
    QTest::newRow("code with blanks") << QStringLiteral(" K01 ") << true;
}

void ReportConditions::summaryCustomerCode()
{
    QFETCH(QString, khid);
    QFETCH(bool, condition);
    const SqlCommand c = CustomerSummaryQuery::summary(QDate(2024, 1, 1), QDate(2024, 3, 1), khid);
    // Only the start and the end of the statement are fixed here. The conditions between them are
    // checked through the khid placeholder and the bound values.
    QVERIFY(c.text.startsWith(QStringLiteral("select khname,chname ,sum(quantity1) as sl,  sum(money1) as je from xsdview where ")));
    QVERIFY(c.text.endsWith(QStringLiteral(" group by khname,chname")));
    QCOMPARE(c.text.contains(QStringLiteral("khid=:khid")), condition);
    QCOMPARE(c.params.value(0).value, QVariant(QStringLiteral("2024-01-01")));
    QCOMPARE(c.params.value(1).value, QVariant(QStringLiteral("2024-03-01")));
    if (condition)
        QCOMPARE(c.params.value(2).value, QVariant(khid));
    else
        QCOMPARE(c.params.size(), 2);
}

void ReportConditions::dateTextFollowsCalendarOrder()
{
    // Neighbouring days are chosen where missing zero padding would break text order: "2024-1-9"
    // would sort after "2024-1-10", and "2024-9-30" after "2024-10-1".
    const QDate days[] = {QDate(2002, 12, 31), QDate(2024, 1, 9), QDate(2024, 1, 10), QDate(2024, 9, 30),
                          QDate(2024, 10, 1), QDate(2025, 1, 1)};
    for (size_t i = 1; i < std::size(days); ++i)
        QVERIFY2(DateText::of(days[i - 1]) < DateText::of(days[i]), qPrintable(DateText::of(days[i])));
    QCOMPARE(DateText::of(QDate(2024, 1, 5)), QStringLiteral("2024-01-05"));
    QCOMPARE(DateText::pickerStart(), QDate(2002, 12, 31));
}

void ReportConditions::totalsText_data()
{
    QTest::addColumn<QVariant>("sum");
    QTest::addColumn<QString>("text");
    // SQL gives null for a sum over no rows, and the text then stays empty instead of showing 0.
    QTest::newRow("null") << QVariant() << QString();
    QTest::newRow("whole") << QVariant(53.0) << QStringLiteral("53");
    // The double sum is 0.30000000000000004. Cut to 15 significant digits it becomes 0.3.
    QTest::newRow("rounding noise") << QVariant(0.1 + 0.2) << QStringLiteral("0.3");
    QTest::newRow("cents") << QVariant(12345678901.25) << QStringLiteral("12345678901.25");
    QTest::newRow("negative") << QVariant(-8.75) << QStringLiteral("-8.75");
    // Fixed notation at every size, as the cells show them.
    QTest::newRow("huge") << QVariant(99999989999900000.0 + 200.0) << QStringLiteral("99999989999900200");
    // The first 15 digits are 123456789012345 and the rest, 678, rounds them up to
    // 123456789012346. Zeros then fill the places up to the original size.
    QTest::newRow("huge, noise beyond 15 digits") << QVariant(123456789012345678.0)
                                                  << QStringLiteral("123456789012346000");
    QTest::newRow("tiny") << QVariant(0.00001) << QStringLiteral("0.00001");
}

void ReportConditions::totalsText()
{
    QFETCH(QVariant, sum);
    QFETCH(QString, text);
    QCOMPARE(TotalText::of(sum), text);
}

// Creates a QCoreApplication without any GUI part, so the code under test must not need widgets or
// a display.
QTEST_GUILESS_MAIN(ReportConditions)
#include "tst_reports_conditions.moc"
