// Edit masks: parsing the notation, converting to and from Qt input masks, and the
// value stored for what an edit displays.
#include "EditMask.h"
#include "Error.h"

#include <QLineEdit>
#include <QtTest>

// Runs edit masks through both directions of their work: notation to Qt input mask and back, and
// displayed text to stored value and back. Each method ending in _data fills a table, and Qt Test
// calls the method of the same name once per row, so column names and types must match its QFETCH
// lines. The last table types keys into a real QLineEdit, which joins the mask conversion and the
// stored value with Qt's own masking.
class TestEditMask : public QObject {
    Q_OBJECT
private slots:
    void convertsToQtInputMask_data();
    void convertsToQtInputMask();
    void malformedNotationIsRefused_data();
    void malformedNotationIsRefused();
    void qtMaskWithoutCounterpartIsRefused();
    void storedValueFromDisplay_data();
    void storedValueFromDisplay();
    void displayFromStoredValue_data();
    void displayFromStoredValue();
    void typingPositionFollowsFilledText_data();
    void typingPositionFollowsFilledText();
    void typedIntoQLineEditGivesStoredValue_data();
    void typedIntoQLineEditGivesStoredValue();
};

void TestEditMask::convertsToQtInputMask_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("qtMask");
    QTest::addColumn<bool>("saveLiterals");
    QTest::addColumn<QString>("canonical");

    // The two digit codes trade places: 9 in the notation is an optional digit, which Qt writes as
    // 0, while the notation's required 0 is Qt's 9.
    QTest::newRow("top-level code") << "99;1;_" << "00;_" << true << "99;1;_";
    QTest::newRow("lowest-level code") << "99-999;1;_" << "00-000;_" << true << "99-999;1;_";
    QTest::newRow("literals not saved") << "99-999;0;_" << "00-000;_" << false << "99-999;0;_";
    QTest::newRow("defaults: save, '_'") << "00-000" << "99-999;_" << true << "00-000;1;_";
    QTest::newRow("letters, upper case, blank space") << ">LL-0000;1; " << ">AA-9999; " << true << ">LL-0000;1; ";
    // The pair <> ends case conversion and becomes the single character !, so it must not be read
    // as a < followed by a >. Piece by piece: Aa gives Nn, <Cc gives <Xx, >ll gives >aa and <>9
    // gives !0.
    QTest::newRow("case switches") << "Aa<Cc>ll<>9;0;*" << "Nn<Xx>aa!0;*" << false << "Aa<Cc>ll<>9;0;*";
    QTest::newRow("escaped mask characters") << "\\A\\9-99" << "\\A\\9-00;_" << true << "\\A\\9-99;1;_";
    QTest::newRow("'_' is a blank literal") << "(999)_000" << "(000) 999;_" << true << "(999)_000;1;_";
    // N and # are literals in the notation but mask characters to Qt, so the conversion adds a
    // backslash, and the way back must drop it again.
    QTest::newRow("Qt mask letters as literals") << "No.000#" << "\\No.999#;_" << true << "No.000#;1;_";
    QTest::newRow("escaped separator") << "99\\;99" << "" << true << "99\\;99;1;_";
    QTest::newRow("empty") << "" << "" << true << "";
}

void TestEditMask::convertsToQtInputMask()
{
    QFETCH(QString, notation);
    QFETCH(QString, qtMask);
    QFETCH(bool, saveLiterals);
    QFETCH(QString, canonical);

    const EditMask mask(notation);
    QCOMPARE(mask.saveLiterals(), saveLiterals);
    QCOMPARE(mask.notation(), canonical);
    // Parsing the canonical text must give an equal mask, so notation() may not lose anything that
    // the comparison looks at.
    QCOMPARE(EditMask(mask.notation()), mask);
    if (qtMask.isEmpty() && !mask.isEmpty()) {
        // Qt splits its mask at the first ';', so a literal ';' cannot be expressed.
        QVERIFY_THROWS_EXCEPTION(AppError, mask.qtInputMask());
        return;
    }
    QCOMPARE(mask.qtInputMask(), qtMask);
    // Qt's mask has no place for the save flag, which is why it is handed over separately on the
    // way back.
    if (!mask.isEmpty())
        QCOMPARE(EditMask::fromQtInputMask(qtMask, saveLiterals), mask);
}

void TestEditMask::malformedNotationIsRefused_data()
{
    QTest::addColumn<QString>("notation");
    QTest::newRow("save part not 0 or 1") << "99;2;_";
    QTest::newRow("blank of two characters") << "99;1;__";
    QTest::newRow("four parts") << "99;1;_;x";
    QTest::newRow("unfinished escape") << "99\\";
}

void TestEditMask::malformedNotationIsRefused()
{
    QFETCH(QString, notation);
    // Braces are needed: with parentheses the statement would declare a new variable named
    // notation, and the string under test would never reach the constructor.
    QVERIFY_THROWS_EXCEPTION(AppError, EditMask{notation});
}

void TestEditMask::qtMaskWithoutCounterpartIsRefused()
{
    QVERIFY_THROWS_EXCEPTION(AppError, EditMask::fromQtInputMask(QStringLiteral("HH;_")));
    QVERIFY_THROWS_EXCEPTION(AppError, EditMask::fromQtInputMask(QStringLiteral("Dd;_")));
}

void TestEditMask::storedValueFromDisplay_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("stored");

    QTest::newRow("full, literals saved") << "99-999;1;_" << "01-001" << "01-001";
    QTest::newRow("full, literals not saved") << "99-999;0;_" << "01-001" << "01001";
    // The hyphen right after the typed prefix is stored too, while the blanks behind it are
    // dropped, so 01-___ gives three characters.
    QTest::newRow("prefix only, saved") << "99-999;1;_" << "01-___" << "01-";
    QTest::newRow("prefix only, not saved") << "99-999;0;_" << "01-___" << "01";
    // Literals alone do not count as input: the hyphen is on display, yet the stored value is
    // empty.
    QTest::newRow("nothing typed stores empty") << "99-999;1;_" << "__-___" << "";
    QTest::newRow("one digit of two") << "99;1;_" << "1_" << "1";
    // A blank before the last typed digit is kept as a space to hold its column. The row "spaces
    // are blanks" further down turns the same value back into this display.
    QTest::newRow("gap becomes a space") << "99-999;1;_" << "0_-1__" << "0 -1";
    QTest::newRow("other blank character") << "99-999;1;*" << "12-3**" << "12-3";
    QTest::newRow("no mask passes through") << "" << " a b " << " a b ";
}

void TestEditMask::storedValueFromDisplay()
{
    QFETCH(QString, notation);
    QFETCH(QString, display);
    QFETCH(QString, stored);
    QCOMPARE(EditMask(notation).storedValue(display), stored);
}

void TestEditMask::displayFromStoredValue_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("display");

    QTest::newRow("with literals") << "99-999;1;_" << "01-001" << "01-001";
    // A value stored without literals is laid out properly even under a mask that saves them, so
    // both stored forms show the same text.
    QTest::newRow("without literals") << "99-999;1;_" << "01001" << "01-001";
    QTest::newRow("mask not saving literals") << "99-999;0;_" << "01001" << "01-001";
    QTest::newRow("short value") << "99-999;1;_" << "01" << "01-___";
    QTest::newRow("empty value") << "99-999;1;_" << "" << "__-___";
    QTest::newRow("too long is cut") << "99;1;_" << "12345" << "12";
    QTest::newRow("spaces are blanks") << "99-999;1;_" << "0 -1" << "0_-1__";
}

void TestEditMask::displayFromStoredValue()
{
    QFETCH(QString, notation);
    QFETCH(QString, stored);
    QFETCH(QString, display);
    QCOMPARE(EditMask(notation).displayText(stored), display);
}

void TestEditMask::typingPositionFollowsFilledText_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("position");
    QTest::newRow("empty") << "__-___" << 0;
    // With 01 filled, the next free cell lies behind the literal at index 2, so the position is 3
    // and not 2.
    QTest::newRow("prefix: after the hyphen") << "01-___" << 3;
    QTest::newRow("one digit after") << "01-2__" << 4;
    QTest::newRow("full") << "01-234" << 6;
}

void TestEditMask::typingPositionFollowsFilledText()
{
    QFETCH(QString, display);
    QFETCH(int, position);
    QCOMPARE(EditMask(QStringLiteral("99-999;1;_")).typingPosition(display), position);
}

void TestEditMask::typedIntoQLineEditGivesStoredValue_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stored");
    QTest::newRow("code with hyphen") << "99-999;1;_" << "01001" << "01-001";
    QTest::newRow("code without hyphen") << "99-999;0;_" << "01001" << "01001";
    QTest::newRow("letters refused by digit mask") << "99;1;_" << "a1b2" << "12";
    QTest::newRow("upper case") << ">LL;1;_" << "ab" << "AB";
    QTest::newRow("partly typed") << "99-999;1;_" << "010" << "01-0";
}

void TestEditMask::typedIntoQLineEditGivesStoredValue()
{
    QFETCH(QString, notation);
    QFETCH(QString, keys);
    QFETCH(QString, stored);
    const EditMask mask(notation);
    QLineEdit edit;
    edit.setInputMask(mask.qtInputMask());
    // Keys go in wherever the cursor stands, so it is put on the first cell before typing starts.
    edit.setCursorPosition(0);
    QTest::keyClicks(&edit, keys);
    // displayText() still holds the blank characters, which text() would strip, and storedValue()
    // needs them to tell the cells apart. Typing 010 shows 01-0__, which is stored as 01-0.
    QCOMPARE(mask.storedValue(edit.displayText()), stored);
}

// In a build with Qt Widgets this macro creates a QApplication, which must exist before a
// QLineEdit is constructed.
QTEST_MAIN(TestEditMask)
#include "tst_editmask.moc"
