// The Enter calculations of an invoice line on the decimal values the operator sees.
#include "Error.h"
#include "LineAmounts.h"

#include <QTest>

// QTest runs each _data function first, then calls the slot of the same name once per row, with
// QFETCH reading that row's cells by column name. Amounts stay strings from table to comparison,
// so no double in the test can blur a decimal.
class TestLineAmounts : public QObject {
    Q_OBJECT
private slots:
    void amount_data();
    void amount();
    void unitPrice_data();
    void unitPrice();
    void refusedOperands_data();
    void refusedOperands();
};

void TestLineAmounts::amount_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3 x 2.5") << "3" << "2.5" << "7.50";
    // As a double 1.005 is slightly less than 1.005, so rounding the binary value would give 1.00.
    // The expected 1.01 needs decimal arithmetic.
    QTest::newRow("1 x 1.005, half up on the decimal") << "1" << "1.005" << "1.01";
    QTest::newRow("1 x 0.125") << "1" << "0.125" << "0.13";
    QTest::newRow("1 x 2.675, binary form would give 2.67") << "1" << "2.675" << "2.68";
    QTest::newRow("0.1 x 0.3") << "0.1" << "0.3" << "0.03";
    QTest::newRow("below half a cent") << "1" << "0.0049" << "0.00";
    // The half goes away from zero: -1.005 becomes -1.01, where rounding towards plus infinity
    // would give -1.00.
    QTest::newRow("negative half away from zero") << "-1" << "1.005" << "-1.01";
    QTest::newRow("both negative") << "-2" << "-0.125" << "0.25";
    // -0.001 rounds to zero and must lose its sign, because "-0.00" would fail the string
    // comparison.
    QTest::newRow("tiny negative rounds to plain zero") << "-1" << "0.001" << "0.00";
    QTest::newRow("exponent form of a float field") << "1e-05" << "100000" << "1.00";
    QTest::newRow("large") << "123456789" << "987.65" << "121932097655.85";
    QTest::newRow("zero quantity") << "0" << "5" << "0.00";
    QTest::newRow("blanks around") << " 2 " << " 1.5" << "3.00";
}

void TestLineAmounts::amount()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, expected);
    // Text is compared, so the two decimals count: "7.5" would not match "7.50".
    QCOMPARE(LineAmounts::amount(quantity, price), expected);
}

void TestLineAmounts::unitPrice_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("expected");
    QTest::newRow("10 / 3") << "10" << "3" << "3.33";
    QTest::newRow("20 / 3 rounds up") << "20" << "3" << "6.67";
    // 0.25 / 2 is exactly 0.125, a true tie, which separates half-away rounding (0.13) from
    // half-to-even (0.12).
    QTest::newRow("exact half away from zero") << "0.25" << "2" << "0.13";
    QTest::newRow("negative half") << "-0.25" << "2" << "-0.13";
    QTest::newRow("decimal quantity") << "7.5" << "2.5" << "3.00";
    QTest::newRow("small quantity") << "1" << "0.003" << "333.33";
    QTest::newRow("zero amount") << "0" << "4" << "0.00";
}

void TestLineAmounts::unitPrice()
{
    QFETCH(QString, amount);
    QFETCH(QString, quantity);
    QFETCH(QString, expected);
    QCOMPARE(LineAmounts::unitPrice(amount, quantity), expected);
}

// The columns first and second follow the argument order of the called function: quantity and
// price for amount, amount and quantity for unitPrice.
void TestLineAmounts::refusedOperands_data()
{
    QTest::addColumn<bool>("forAmount");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("amount, empty quantity") << true << "" << "2" << "数量为空";
    QTest::newRow("amount, empty price") << true << "2" << "" << "单价为空";
    QTest::newRow("amount, text") << true << "abc" << "2" << "不是数字";
    QTest::newRow("amount, two points") << true << "1.2.3" << "2" << "不是数字";
    QTest::newRow("amount, sign only") << true << "-" << "2" << "不是数字";
    QTest::newRow("amount, too many digits") << true << "1234567890123456789" << "1" << "超出";
    QTest::newRow("price, empty amount") << false << "" << "3" << "金额为空";
    QTest::newRow("price, empty quantity") << false << "10" << "" << "数量为空";
    QTest::newRow("price, zero quantity") << false << "10" << "0" << "数量为零";
    // Zero has to be recognised by value, since a comparison with the text "0" would miss "0.00".
    QTest::newRow("price, zero quantity written 0.00") << false << "10" << "0.00" << "数量为零";
}

void TestLineAmounts::refusedOperands()
{
    QFETCH(bool, forAmount);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, messagePart);
    try {
        const QString result = forAmount ? LineAmounts::amount(first, second) : LineAmounts::unitPrice(first, second);
        // Reaching this line means no exception came, so the row fails and shows the value that
        // was computed.
        QFAIL(qPrintable(QStringLiteral("computed %1").arg(result)));
    } catch (const AppError &e) {
        // Only a fragment of the message is required, so the wording around it may change as long
        // as the cause stays named.
        QVERIFY2(e.message().contains(messagePart), qPrintable(e.message()));
    }
}

QTEST_APPLESS_MAIN(TestLineAmounts)
#include "tst_lineamounts.moc"
