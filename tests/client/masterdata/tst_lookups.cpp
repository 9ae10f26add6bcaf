// The code look-ups: what the customer and salesperson lists show and hand back, and
// which goods the goods look-up puts into selch.
#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "GbText.h"
#include "LookupResults.h"
#include "MasterDataKit.h"
#include "TFrmkhquery.h"
#include "TFrmywyquery.h"
#include "TfrmClbm_Fzlr.h"
#include "Tdm.h"
#include "TestMain.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include "LookupItems.h"
#include "LookupSearch.h"
#include "Typing.h"

namespace {

// Gives the first match, or nullptr when nothing matches, so callers check the result before
// clicking it. They end the prefix with the blank that follows the code: "K02 " cannot pick an
// item whose code merely begins with K02.
QListWidgetItem *itemStartingWith(QListWidget *list, const QString &prefix)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(prefix))
            return list->item(i);
    return nullptr;
}

// The click goes to the viewport because visualItemRect answers in viewport coordinates. The list
// must already be shown, or its items have no place to hit.
void clickItem(QListWidget *list, QListWidgetItem *item)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// A real double-click: the first press and release, then the double-click.
void doubleClickAt(QWidget *viewport, QPoint at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

void doubleClickItem(QListWidget *list, QListWidgetItem *item)
{
    doubleClickAt(list->viewport(), list->visualItemRect(item).center());
}

// Aims at the cell in column 1. A plain click starts a new selection, while Qt::ControlModifier
// adds the row or takes it out again.
void clickRow(DBGrid *grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    const QPoint at = grid->visualRect(grid->model()->index(row, 1)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, at);
}

// Keeps the order of the items, so comparing the result also checks the order in which the goods
// were handed back.
QStringList codesOf(const QList<TSelChItem> &items)
{
    QStringList codes;
    for (const TSelChItem &item : items)
        codes.append(item.chid);
    return codes;
}

} // namespace

// Drives each look-up dialog with mouse and keyboard, then checks what it left behind: the
// customer list writes selkhid, the goods grid fills selch, and the salesperson list writes
// straight into an edit it was given. The kit supplies the tables and is shared by the cases,
// which makes init's reseeding necessary.
class TestLookups : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    // Runs before each case and each data row. selkhid and selch outlive the dialogs, so a value
    // left by one case could pass for a choice made in the next.
    void init()
    {
        m_kit->reseed();
        selkhid.clear();
        selch.clear();
    }
    // Runs after failed cases too; a failing QCOMPARE returns from the test at once and may leave
    // windows open.
    void cleanup() { m_kit->closeAllWindows(); }

    void customerListShowsCodeAndNameAndLeavesTheSharedSet();
    void customerChoice_data();
    void customerChoice();
    void customerOkWithoutSelectionChoosesNothing();
    void customerCancelKeepsCallersEdit();
    void noCustomersGiveAnEmptyList();
    void salespersonChoiceGoesIntoTheInvoiceEdit();
    void salespersonCancelOrNoTargetWritesNothing();
    void goodsInGridOrderWithTextsCut();
    void goodsDoubleClickOnlySelects();
    void goodsCancelLeavesSelchEmpty();
    void typedBeginningSearchesAtTheServer_data();
    void typedBeginningSearchesAtTheServer();
    void longListsArriveAPacketAtATime();
    void goodsLookUpSearchesAsTyped();

private:
    // Lives from initTestCase to cleanupTestCase.
    std::unique_ptr<kit::MasterDataKit> m_kit;
};

void TestLookups::customerListShowsCodeAndNameAndLeavesTheSharedSet()
{
    // A customer editor open meanwhile, in the middle of renaming its first customer.
    ClientDataSet *shared = dm->ClientDataSetkh;
    // Puts the shared set into Edit with an unposted name. A look-up that reopened this set or
    // moved its cursor would lose that name or the state, which the checks at the end would show.
    shared->setCommandText(QStringLiteral("select * from kh"));
    shared->open();
    shared->edit();
    shared->fieldByName(QStringLiteral("khname"))->setAsString(QStringLiteral("改名中"));
    TFrmkhquery dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("客户代码查询 "));
    QCOMPARE(dialog.size(), QSize(536, 354));
    QStringList items;
    for (int i = 0; i < dialog.ListBox1->count(); ++i)
        items.append(dialog.ListBox1->item(i)->text());
    // In code order, as the database sorts codes.
    QStringList expected;
    // The order comes from the database, as its collation decides how codes sort. The inner loop
    // only finds the name belonging to each code.
    for (const QString &code : m_kit->column(QStringLiteral("select khid from kh order by khid")))
        for (const kit::Customer &c : kit::customers())
            if (c.khid == code)
                expected.append(c.khid + u' ' + c.khname);
    QCOMPARE(items, expected);
    // The look-up reads through a set of its own: the editor's record is as it was.
    QCOMPARE(shared->state(), DataSetState::Edit);
    QCOMPARE(shared->fieldByName(QStringLiteral("khname"))->asString(), QStringLiteral("改名中"));
    QCOMPARE(shared->recordCount(), expected.size());
    // Drops the rename, so no pending edit is left in the shared set.
    shared->cancel();
}

// Crosses the two ways of choosing with a plain code and one containing a blank, since both ways
// must hand back the same code.
void TestLookups::customerChoice_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QString>("expected");
    QTest::newRow("double-click") << QStringLiteral("K02") << true << QStringLiteral("K02");
    QTest::newRow("click and OK") << QStringLiteral("K02") << false << QStringLiteral("K02");
    // The code is read back from the item's text up to the first blank, so "K 04" followed by its
    // name yields K.
    QTest::newRow("blank in the code, double-click") << QStringLiteral("K 04") << true << QStringLiteral("K");
    QTest::newRow("blank in the code, click and OK") << QStringLiteral("K 04") << false << QStringLiteral("K");
}

void TestLookups::customerChoice()
{
    QFETCH(QString, item);
    QFETCH(bool, doubleClick);
    QFETCH(QString, expected);
    TFrmkhquery dialog;
    dialog.show();
    // The blank added here ends the code, so the match covers the whole of it.
    QListWidgetItem *row = itemStartingWith(dialog.ListBox1, item + u' ');
    QVERIFY(row);
    if (doubleClick) {
        doubleClickItem(dialog.ListBox1, row);
    } else {
        clickItem(dialog.ListBox1, row);
        // A single click must only select; the choice is made by OK.
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    }
    // Read after the dialog has closed itself; the result stays in selkhid, where callers pick it
    // up.
    QCOMPARE(selkhid, expected);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void TestLookups::customerOkWithoutSelectionChoosesNothing()
{
    // Set beforehand so that overwriting it, even with an empty string, would be noticed.
    selkhid = QStringLiteral("K03"); // an earlier choice
    TFrmkhquery dialog;
    dialog.show();
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    // Rejected is also the result of a dialog that was never accepted, so this shows OK did not go
    // through; the dialog staying visible shows it was not cancelled either.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(selkhid, QStringLiteral("K03"));
    // Double-clicking empty space below the items chooses nothing either.
    doubleClickAt(dialog.ListBox1->viewport(), QPoint(10, dialog.ListBox1->viewport()->height() - 5));
    QVERIFY(dialog.isVisible());
    QCOMPARE(selkhid, QStringLiteral("K03"));
}

// Runs the dialog modally, as callers do, with the operator's clicks coming from a timer inside
// exec's event loop.
void TestLookups::customerCancelKeepsCallersEdit()
{
    selkhid = QStringLiteral("K03"); // still there from an earlier look-up
    QLineEdit callersEdit(QStringLiteral("K01"));
    auto *dialog = new TFrmkhquery;
    // A zero timer waits for the event loop, which exec starts once it has shown the dialog, so
    // the items can be clicked by then.
    QTimer::singleShot(0, dialog, [dialog] {
        clickItem(dialog->ListBox1, dialog->ListBox1->item(1)); // looked, then changed mind
        QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
    });
    // -1 is neither Accepted nor Rejected, so a dialog that had to be stopped fails the result
    // check. The timer is tied to the dialog and goes with it.
    QTimer::singleShot(5000, dialog, [dialog] { dialog->done(-1); }); // never hang
    // The callers' pattern: copy selkhid only on OK.
    const int result = dialog->exec();
    if (result == QDialog::Accepted)
        callersEdit.setText(selkhid);
    // Deleted before the checks, because a failing QCOMPARE returns at once and would leave it
    // behind.
    delete dialog;
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(callersEdit.text(), QStringLiteral("K01"));
    QCOMPARE(selkhid, QStringLiteral("K03"));
}

void TestLookups::noCustomersGiveAnEmptyList()
{
    // Without rows there is no item to select, so OK must behave as it does without a selection:
    // the dialog stays and selkhid remains as init cleared it.
    m_kit->exec(QStringLiteral("delete from kh"));
    TFrmkhquery dialog;
    dialog.show();
    QCOMPARE(dialog.ListBox1->count(), 0);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(selkhid.isEmpty());
}

// One dialog object is shown twice here, so this also covers what carries over between showings:
// the target edit stays set, while the list is read anew.
void TestLookups::salespersonChoiceGoesIntoTheInvoiceEdit()
{
    TFrmywyquery lookup; // lives for the run in the program
    QCOMPARE(lookup.windowTitle(), QStringLiteral("业务员代码查询"));
    QCOMPARE(lookup.ListBox1->size(), QSize(369, 201));
    auto invoiceEdit = std::make_unique<QLineEdit>();
    // The look-up writes into this edit but does not own it; the test does.
    lookup.setCodeEdit(invoiceEdit.get());

    lookup.show();
    QCOMPARE(lookup.ListBox1->count(), kit::salespersonCodes().size());
    QCOMPARE(lookup.ListBox1->item(1)->text(), QStringLiteral("Y02 赵六"));
    QTest::mouseClick(lookup.BitBtn1, Qt::LeftButton); // nothing selected: nothing written
    QVERIFY(lookup.isVisible());
    QVERIFY(invoiceEdit->text().isEmpty());

    clickItem(lookup.ListBox1, lookup.ListBox1->item(1));
    QTest::mouseClick(lookup.BitBtn1, Qt::LeftButton);
    QCOMPARE(invoiceEdit->text(), QStringLiteral("Y02"));
    QVERIFY(!lookup.isVisible());
    // Shows that the list was not read through the data module's set, which a salesperson editor
    // may be using.
    QVERIFY(!dm->ClientDataSetywy->active()); // the shared set is left as it was

    // Shown again, it lists afresh and a double-click chooses.
    m_kit->exec(QStringLiteral("insert into ywy (ywyid, ywyname) values ('Y 04', '周八')"));
    // The new row was stored while the dialog was hidden, so it can appear only if showing the
    // dialog reads the table again.
    lookup.show();
    QListWidgetItem *added = itemStartingWith(lookup.ListBox1, QStringLiteral("Y 04 "));
    QVERIFY(added);
    doubleClickItem(lookup.ListBox1, added);
    // "Y 04" is cut at its blank to Y, and Y replaces the Y02 written before.
    QCOMPARE(invoiceEdit->text(), QStringLiteral("Y"));
    QVERIFY(!lookup.isVisible());
}

void TestLookups::salespersonCancelOrNoTargetWritesNothing()
{
    TFrmywyquery lookup;
    {
        // The inner block destroys the edit while the look-up lives on, as when an invoice window
        // closes before the look-up is used again.
        auto invoiceEdit = std::make_unique<QLineEdit>(QStringLiteral("Y03"));
        lookup.setCodeEdit(invoiceEdit.get());
        lookup.show();
        clickItem(lookup.ListBox1, lookup.ListBox1->item(0));
        QTest::mouseClick(lookup.BitBtn2, Qt::LeftButton);
        QCOMPARE(invoiceEdit->text(), QStringLiteral("Y03"));
        QVERIFY(!lookup.isVisible());
    } // the invoice window and its edit are gone
    // The look-up must notice that its edit has gone; a plain pointer would still hold the old
    // address, and the OK below would write through it.
    QCOMPARE(lookup.codeEdit(), nullptr);
    lookup.show();
    clickItem(lookup.ListBox1, lookup.ListBox1->item(0));
    QTest::mouseClick(lookup.BitBtn1, Qt::LeftButton); // no edit to write into
    // With no target the choice is dropped, but OK still closes the dialog.
    QVERIFY(!lookup.isVisible());
}

void TestLookups::goodsInGridOrderWithTextsCut()
{
    ClientDataSet *goods = dm->ClientDataSetch;
    goods->open(); // as the invoice window opens it: without a filter
    QCOMPARE(goods->recordCount(), kit::goodsCodes().size());
    TfrmClbm_Fzlr dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("存货代码查询"));
    // Clicked in the order 4th, 1st, 5th, 2nd; the 5th again to take it back out.
    clickRow(dialog.DBGrid1, 3);
    // Ctrl keeps the rows already selected. Clicking row 4 twice this way selects it and then
    // releases it.
    clickRow(dialog.DBGrid1, 0, Qt::ControlModifier);
    clickRow(dialog.DBGrid1, 4, Qt::ControlModifier);
    clickRow(dialog.DBGrid1, 1, Qt::ControlModifier);
    clickRow(dialog.DBGrid1, 4, Qt::ControlModifier);
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);

    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The clicks leave rows 3, 0 and 1 selected, yet the goods come back as rows 0, 1, 3: grid
    // order, not click order. The extra parentheses keep the commas from splitting the macro's
    // arguments.
    QCOMPARE(codesOf(selch), (QStringList{QStringLiteral("G01"), QStringLiteral("G02"), QStringLiteral("G04")}));
    QCOMPARE(selch.at(2).chname, kit::longGoodsName().left(20));
    // Twenty Han characters at two bytes each fill the 40 bytes exactly.
    QCOMPARE(GbText::byteLength(selch.at(2).chname), 40);
    QCOMPARE(selch.at(0).chname, QStringLiteral("可乐"));
    QCOMPARE(selch.at(0).ggxh, QStringLiteral("500ml"));
    QCOMPARE(selch.at(0).jldw, QStringLiteral("瓶"));

    // A code longer than 11 bytes comes back whole: cut, it would name other goods.
    TfrmClbm_Fzlr again;
    again.show();
    clickRow(again.DBGrid1, 4);
    QTest::mouseClick(again.BitBtn1, Qt::LeftButton);
    // Only the new choice is in selch; the three goods from the first dialog are gone.
    QCOMPARE(codesOf(selch), QStringList{kit::longGoodsCode()});
}

// Unlike the customer and salesperson lists, the goods grid allows several rows, so a double-click
// must not end the choice. It leaves row 2 selected, and OK then hands back G03.
void TestLookups::goodsDoubleClickOnlySelects()
{
    dm->ClientDataSetch->open();
    TfrmClbm_Fzlr dialog;
    dialog.show();
    doubleClickAt(dialog.DBGrid1->viewport(),
                  dialog.DBGrid1->visualRect(dialog.DBGrid1->model()->index(2, 1)).center());
    QVERIFY(dialog.isVisible());
    QVERIFY(selch.isEmpty());
    QTest::mouseClick(dialog.BitBtn1, Qt::LeftButton);
    QCOMPARE(codesOf(selch), QStringList{QStringLiteral("G03")});
}

void TestLookups::goodsCancelLeavesSelchEmpty()
{
    dm->ClientDataSetch->open();
    // Filled beforehand to show that creating the dialog empties it.
    selch = {TSelChItem::fromGoods(QStringLiteral("G01"), {}, {}, {})}; // the last look-up's choice
    TfrmClbm_Fzlr dialog;
    QVERIFY(selch.isEmpty()); // emptied when the dialog is created
    dialog.show();
    clickRow(dialog.DBGrid1, 0);
    QTest::mouseClick(dialog.BitBtn2, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // After a cancel callers find selch empty, whereas a cancelled customer look-up leaves the
    // earlier selkhid in place.
    QVERIFY(selch.isEmpty());
}

// Cases defined below this line run as well: the test framework finds them through the slots
// declared in the class.
MASTERDATA_TEST_MAIN(TestLookups)
#include "tst_lookups.moc"

void TestLookups::typedBeginningSearchesAtTheServer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("quote in a code") << "Q'" << QStringList{"Q'1"};
    // As a wildcard the percent would match all four Q codes inserted by the test; taken as text
    // it leaves one.
    QTest::newRow("percent in a code") << "Q%" << QStringList{"Q%2"};
    // QX4 is there for this row: an underscore read as "any one character" would list it too.
    QTest::newRow("underscore in a code") << "Q_" << QStringList{"Q_3"};
    QTest::newRow("beginning of a name with percent") << "100%" << QStringList{"Q%2"};
    QTest::newRow("beginning of a name with a quote") << "甲'" << QStringList{"Q'1"};
    // The order written here does not matter, as the test sorts the expected codes through the
    // database.
    QTest::newRow("several") << "Q" << QStringList{"Q%2", "Q'1", "QX4", "Q_3"};
    // The quote must stay part of the searched text. If it ended the string, the condition after
    // it would be true for each row and the list would fill.
    QTest::newRow("statement text as typed") << "' or 1=1 --" << QStringList{};
    // This character stands last in 100%纯, and only beginnings count.
    QTest::newRow("inside a name only") << "纯" << QStringList{};
}

void TestLookups::typedBeginningSearchesAtTheServer()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, codes);
    // A doubled quote inside an SQL string stores a single one, so these rows hold Q'1 and 甲'乙.
    m_kit->exec(QStringLiteral("insert into kh (khid,khname) values ('Q''1','甲''乙'),('Q%2','100%纯'),"
                               "('Q_3','丙'),('QX4','丁')"));
    TFrmkhquery dialog;
    dialog.show();
    typeInto(dialog.Filter, typed);
    QStringList listed;
    for (int i = 0; i < dialog.ListBox1->count(); ++i)
        listed.append(LookupItems::codeOfItem(dialog.ListBox1->item(i)->text()));
    // In code order, as the database sorts codes.
    QStringList quoted;
    // Turns each code into an SQL string, for example Q'1 into 'Q''1'.
    for (const QString &code : std::as_const(codes))
        quoted.append(u'\'' + QString(code).replace(u'\'', QStringLiteral("''")) + u'\'');
    // Skipped for an empty list, since "in ()" is not valid SQL; the expectation then stays empty.
    if (!codes.isEmpty())
        codes = m_kit->column(QStringLiteral("select khid from kh where khid in (%1) order by khid").arg(quoted.join(u',')));
    QCOMPARE(listed, codes);
}

void TestLookups::longListsArriveAPacketAtATime()
{
    QStringList values;
    // Padding to three digits, L000 to L249, makes text order equal number order, so item i can be
    // checked by its number below.
    for (int i = 0; i < 250; ++i)
        values.append(QStringLiteral("('L%1','长名单%1')").arg(i, 3, 10, QLatin1Char('0')));
    m_kit->exec(QStringLiteral("insert into kh (khid,khname) values ") + values.join(u','));
    TFrmkhquery dialog;
    dialog.show();
    typeInto(dialog.Filter, QStringLiteral("L"));
    // Typing alone must fetch one packet only, so 250 has to stay above PacketRows for this test
    // to mean anything.
    QCOMPARE(dialog.ListBox1->count(), LookupSearch::PacketRows);
    // Scrolling to the end brings the next packet, in order, until all are listed.
    for (int i = 0; i < 5; ++i) {
        // Until the new items are laid out, the scroll bar keeps its old maximum and the next step
        // would not reach the real end. At one packet per scroll, five rounds after the first
        // packet are enough for 250 rows if a packet holds at least 42 (6 × 42 = 252).
        QCoreApplication::processEvents(); // the list lays out its new items
        dialog.ListBox1->verticalScrollBar()->setValue(dialog.ListBox1->verticalScrollBar()->maximum());
    }
    QCOMPARE(dialog.ListBox1->count(), 250);
    // Comparing each item also catches rows repeated or skipped where two packets meet.
    for (int i = 0; i < 250; ++i)
        QCOMPARE(dialog.ListBox1->item(i)->text(), QStringLiteral("L%1 长名单%1").arg(i, 3, 10, QLatin1Char('0')));
}

void TestLookups::goodsLookUpSearchesAsTyped()
{
    TfrmClbm_Fzlr dialog;
    dialog.show();
    const int all = dialog.DBGrid1->model()->rowCount();
    // With a single row, narrowing to one would prove nothing.
    QVERIFY(all > 1);
    const QString first = dialog.DBGrid1->model()->index(0, 1).data().toString();
    typeInto(dialog.Filter, first);
    // Relies on the seeded goods: no other row may begin with the first row's text.
    QCOMPARE(dialog.DBGrid1->model()->rowCount(), 1);
    QCOMPARE(dialog.DBGrid1->model()->index(0, 1).data().toString(), first);
    typeInto(dialog.Filter, first + QStringLiteral("'%"));
    // The quote and percent count as typed text, which no goods continue with, so the grid
    // empties.
    QCOMPARE(dialog.DBGrid1->model()->rowCount(), 0);
}
