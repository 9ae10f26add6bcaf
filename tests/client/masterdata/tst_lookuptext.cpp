// Byte widths of GB2312 text and the "code name" items of the look-ups.
#include "GbText.h"
#include "LookupItems.h"
#include "LookupResults.h"

#include <QTest>

// Checks the text helpers behind the look-ups without window or database. Widths count as in
// GB2312, one byte for ASCII and two for a Han character, and a cut must never leave half a
// character.
class TestLookupText : public QObject {
    Q_OBJECT
private slots:
    void cutToBytes_data();
    void cutToBytes();
    void goodsEntryCutsTextsButKeepsTheCode();
    void codeOfItem_data();
    void codeOfItem();
};

void TestLookupText::cutToBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedBytes");

    const QString twentyHan = QString(20, QChar(0x6C34)); // 水 ×20 = 40 bytes
    // The limit falls between two characters, so only the A is lost.
    QTest::newRow("41 bytes: ASCII after 40") << (twentyHan + u'A') << 40 << twentyHan << 40;
    // A takes 1 byte and nineteen Han take 38, making 39. The twentieth would end at byte 41, so
    // it goes whole and the result stays one byte short of the limit.
    QTest::newRow("41 bytes: Han would split") << (QStringLiteral("A") + twentyHan) << 40
                                               << (QStringLiteral("A") + QString(19, QChar(0x6C34))) << 39;
    QTest::newRow("fits exactly") << twentyHan << 40 << twentyHan << 40;
    // Three Han give 6 bytes; the blank, M and 3 add one each.
    QTest::newRow("short text untouched") << QStringLiteral("螺丝刀 M3") << 40 << QStringLiteral("螺丝刀 M3") << 9;
    // Twelve Han are 24 bytes, and the limit of 20 keeps ten.
    QTest::newRow("unit of 20 bytes") << QStringLiteral("千克千克千克千克千克千克") << 20
                                      << QStringLiteral("千克千克千克千克千克") << 20;
    QTest::newRow("empty") << QString() << 40 << QString() << 0;
    QTest::newRow("odd limit never halves") << QStringLiteral("中文") << 3 << QStringLiteral("中") << 2;
}

void TestLookupText::cutToBytes()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, expected);
    QFETCH(int, expectedBytes);
    const QString cut = GbText::cutToBytes(text, maxBytes);
    QCOMPARE(cut, expected);
    QCOMPARE(GbText::byteLength(cut), expectedBytes);
    // Holds the limit for each row whatever expectedBytes says.
    QVERIFY(GbText::byteLength(cut) <= maxBytes);
}

void TestLookupText::goodsEntryCutsTextsButKeepsTheCode()
{
    const QString longCode = QStringLiteral("五金-螺丝刀-001"); // 15 bytes, over the 11 it should fit
    const QString longName = QString(21, QChar(0x5200));     // 42 bytes
    const QString longUnit = QStringLiteral("每箱二十四个装的盒子"); // 20 bytes exactly
    // Name and model are 42 bytes and lose one character each. The unit is 21 bytes with its X and
    // loses just that.
    const TSelChItem item = TSelChItem::fromGoods(longCode, longName, longName, longUnit + u'X');
    QCOMPARE(item.chid, longCode); // a cut code would name other goods
    QCOMPARE(GbText::byteLength(item.chname), 40);
    QCOMPARE(GbText::byteLength(item.ggxh), 40);
    QCOMPARE(item.jldw, longUnit);
}

void TestLookupText::codeOfItem_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("K001") << QStringLiteral("华联商厦") << QStringLiteral("K001");
    // The item reads "K 01 华联"; its first blank lies inside the code, so K is all that can be
    // recovered.
    QTest::newRow("blank inside the code") << QStringLiteral("K 01") << QStringLiteral("华联") << QStringLiteral("K");
    // The item still ends in the separating blank, which must not become part of the code.
    QTest::newRow("empty name") << QStringLiteral("K002") << QString() << QStringLiteral("K002");
    QTest::newRow("name with blanks") << QStringLiteral("Y1") << QStringLiteral("张 三") << QStringLiteral("Y1");
    // The item begins with the separating blank, so nothing stands before it.
    QTest::newRow("empty code") << QString() << QStringLiteral("无编号") << QString();
}

void TestLookupText::codeOfItem()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const QString item = LookupItems::itemText(code, name);
    // Fixes the format codeOfItem depends on: exactly one blank after the code, even when code or
    // name is empty.
    QCOMPARE(item, code + u' ' + name);
    QCOMPARE(LookupItems::codeOfItem(item), expected);
}

// Runs without a GUI application, so no widget may be created in these cases.
QTEST_GUILESS_MAIN(TestLookupText)
#include "tst_lookuptext.moc"
