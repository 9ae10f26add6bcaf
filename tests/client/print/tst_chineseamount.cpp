// The amount in Chinese capitals and the money texts printed invoices use.
#include "Cents.h"
#include "ChineseAmount.h"
#include "Error.h"

#include <QTest>

// QtTest runs a slot with a _data twin once for each row and names the row when it fails; texts()
// has no twin and runs once.
class TestChineseAmount : public QObject {
    Q_OBJECT
private slots:
    void capitals_data();
    void capitals();
    void centsOf_data();
    void centsOf();
    void refusedMoney_data();
    void refusedMoney();
    void texts();
};

// Row names give the amount in yuan, the first column the same amount in fen, so 1,234.56 is
// 123456. The expected texts fix these rules: a run of zeros inside the number gives a single 零, 整
// closes an amount without fen, and a zero yuan part is left out unless the whole amount is zero.
void TestChineseAmount::capitals_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("capitals");
    QTest::newRow("0") << qint64(0) << "人民币零元整";
    QTest::newRow("0.05") << qint64(5) << "人民币伍分";
    QTest::newRow("0.5") << qint64(50) << "人民币伍角整";
    QTest::newRow("1") << qint64(100) << "人民币壹元整";
    QTest::newRow("1.05: zero jiao") << qint64(105) << "人民币壹元零伍分";
    QTest::newRow("10") << qint64(1000) << "人民币壹拾元整";
    QTest::newRow("10.01") << qint64(1001) << "人民币壹拾元零壹分";
    QTest::newRow("100") << qint64(10000) << "人民币壹佰元整";
    QTest::newRow("101") << qint64(10100) << "人民币壹佰零壹元整";
    // 1000 yuan and 1 jiao: the yuan part ends in zeros, so 零 stands before the jiao although no
    // jiao digit is missing.
    QTest::newRow("1,000.1") << qint64(100010) << "人民币壹仟元零壹角整";
    QTest::newRow("1,234.56") << qint64(123456) << "人民币壹仟贰佰叁拾肆元伍角陆分";
    QTest::newRow("10,000") << qint64(1000000) << "人民币壹万元整";
    QTest::newRow("100,010") << qint64(10001000) << "人民币壹拾万零壹拾元整";
    QTest::newRow("1,000,100") << qint64(100010000) << "人民币壹佰万零壹佰元整";
    QTest::newRow("1,000,000.09") << qint64(100000009) << "人民币壹佰万元零玖分";
    QTest::newRow("100,000,000") << qint64(10000000000) << "人民币壹亿元整";
    // The 万 group is empty here, so 万 is not written and the gap shows as one 零 before 壹仟.
    QTest::newRow("100,001,000") << qint64(10000100000) << "人民币壹亿零壹仟元整";
    QTest::newRow("100,010,000") << qint64(10001000000) << "人民币壹亿零壹万元整";
    QTest::newRow("123,456,789.12") << qint64(12345678912) << "人民币壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹角贰分";
    QTest::newRow("10^12") << qint64(100000000000000) << "人民币壹万亿元整";
    QTest::newRow("-1,234.56") << qint64(-123456) << "人民币负壹仟贰佰叁拾肆元伍角陆分";
    QTest::newRow("-0.5") << qint64(-50) << "人民币负伍角整";
}

void TestChineseAmount::capitals()
{
    QFETCH(qint64, cents);
    QFETCH(QString, capitals);
    QCOMPARE(ChineseAmount::of(cents), capitals);
}

// The double nearest to 1.005 lies slightly below it, so rounding the binary value would give 100
// fen; the expected 101 needs rounding on the decimal digits.
void TestChineseAmount::centsOf_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("cents");
    // Halves go away from zero, on the decimal value shown, not its binary form.
    QTest::newRow("1.005 as double") << QVariant(1.005) << qint64(101);
    QTest::newRow("1.005 as text") << QVariant(QStringLiteral("1.005")) << qint64(101);
    QTest::newRow("0.125") << QVariant(0.125) << qint64(13);
    QTest::newRow("-2.5") << QVariant(-2.5) << qint64(-250);
    QTest::newRow("-0.005") << QVariant(QStringLiteral("-0.005")) << qint64(-1);
    // The sum is 0.30000000000000004 in binary and must still come out as 30 fen.
    QTest::newRow("noise of a sum") << QVariant(0.1 + 0.2) << qint64(30);
    QTest::newRow("1e-05") << QVariant(1e-05) << qint64(0);
    QTest::newRow("1e3 text") << QVariant(QStringLiteral("1e3")) << qint64(100000);
    QTest::newRow("whole number") << QVariant(qint64(42)) << qint64(4200);
    QTest::newRow("blanks around") << QVariant(QStringLiteral(" 7.5 ")) << qint64(750);
}

void TestChineseAmount::centsOf()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, cents);
    const std::optional<qint64> got = Cents::of(value);
    // QVERIFY returns from the slot on failure, so the optional is not dereferenced when empty.
    QVERIFY(got.has_value());
    QCOMPARE(*got, cents);
}

void TestChineseAmount::refusedMoney_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("not a number") << QVariant(QStringLiteral("abc"));
    QTest::newRow("two points") << QVariant(QStringLiteral("1.2.3"));
    QTest::newRow("trailing letters") << QVariant(QStringLiteral("12元"));
    // About 10^20 yuan, while qint64 ends near 9.2 * 10^18, so it does not fit even before the
    // step to fen.
    QTest::newRow("beyond fen") << QVariant(QStringLiteral("99999999999999999999"));
}

void TestChineseAmount::refusedMoney()
{
    QFETCH(QVariant, value);
    // Only an AppError passes; a normal return or another exception type fails the row.
    QVERIFY_THROWS_EXCEPTION(AppError, Cents::of(value));
}

void TestChineseAmount::texts()
{
    // A null value is a missing amount: it gives an empty optional, neither zero nor an error.
    QVERIFY(!Cents::of(QVariant()).has_value());
    QVERIFY(!Cents::of(QStringLiteral("")).has_value());
    QCOMPARE(Cents::text(123450), QStringLiteral("1234.50"));
    QCOMPARE(Cents::text(-5), QStringLiteral("-0.05"));
    QCOMPARE(Cents::text(0), QStringLiteral("0.00"));
    // Fixed notation at every size, never an exponent.
    QCOMPARE(Cents::plain(99999989999900000.0), QStringLiteral("99999989999900000"));
    QCOMPARE(Cents::plain(0.00001), QStringLiteral("0.00001"));
    QCOMPARE(Cents::plain(3.5), QStringLiteral("3.5"));
    QCOMPARE(Cents::plain(QVariant()), QString());
}

QTEST_APPLESS_MAIN(TestChineseAmount)
#include "tst_chineseamount.moc"
