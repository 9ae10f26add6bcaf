// The goods editor against a real server: the list following the tree, Insert only
// under a lowest-level classification, Edit of an empty list, Delete of goods in use,
// and a save the server refuses.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "GoodsTreeKit.h"
#include "OpenChildForm.h"
#include "TFrmch.h"
#include "Tdm.h"
#include "TestMain.h"

#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using goodskit::click;
using goodskit::clickNode;

namespace {

// True only when the buttons, the code edit and the tree all show the editing state. Its negation
// is weaker: one sign out of the five is enough to make it false.
bool editing(TFrmch *w)
{
    return w->n_save->isEnabled() && w->n_cancel->isEnabled() && !w->n_insert->isEnabled()
        && w->DBEdit1->isEnabled() && !w->TreeView1->isEnabled();
}

// The codes the user can see: rows are counted after the filter and read by position, in the order
// of the set.
QStringList listedCodes()
{
    ClientDataSet *goods = dm->ClientDataSetch;
    const int chid = goods->fieldByName(QStringLiteral("chid"))->index();
    QStringList codes;
    for (int row = 0; row < goods->visibleRowCount(); ++row)
        codes.append(goods->valueAt(row, chid).toString());
    return codes;
}

// Every row the set holds, whatever its filter lets through.
QStringList heldCodes()
{
    ClientDataSet *goods = dm->ClientDataSetch;
    // The filter is lifted just for the reading and its former state put back, so a test can call
    // this between two steps. The result is sorted, so expected lists have to be sorted too.
    const bool filtered = goods->filtered();
    goods->setFiltered(false);
    QStringList codes = listedCodes();
    goods->setFiltered(filtered);
    codes.sort();
    return codes;
}

} // namespace

// One kit serves the whole class, as starting a server and logging in is needed only once. QTest
// calls init() and cleanup() around every test and every data row, so each row starts from fresh
// seed rows with no window open, and tests may change the database freely.
class TestChEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init() { goodskit::reseed(*m_kit); }
    void cleanup() { m_kit->closeAllWindows(); }

    void opensOnTheListWithTheCatalogueFilter();
    void listFollowsTheTree_data();
    void listFollowsTheTree();
    void holdsOnlyTheSelectedClassification();
    void insertAboveTheLowestLevelIsRefused_data();
    void insertAboveTheLowestLevelIsRefused();
    void insertFillsTheClassificationCode();
    void editWithEmptyListStaysBrowsing();
    void takenGoodsCodeIsReportedAndStaysPending();
    void deleteChecks_data();
    void deleteChecks();
    void inUseCheckLeavesTheLineDataSetAlone();
    void refreshSelectsRootAndKeepsTheList();

private:
    // Asks the database itself, so a row counts as saved only when it got past the client's
    // dataset and the server.
    QStringList stored(const QString &sql) { return m_kit->column(sql); }
    std::unique_ptr<kit::MasterDataKit> m_kit;
};

void TestChEditor::opensOnTheListWithTheCatalogueFilter()
{
    // The data module's own filter: the goods of classification 53, none here.
    dm->ClientDataSetch->setFilter(QStringLiteral("chflid='53'"));
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    QCOMPARE(w->windowTitle(), QStringLiteral("存货档案设置"));
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    // The seed has no classification 53, so the preset filter leaves the grid empty.
    QCOMPARE(w->DBGrid1->model()->rowCount(), 0);
    QVERIFY(w->DBGrid1->isEnabled());
    QVERIFY(w->DBGrid1->readOnly());
    QStringList titles;
    for (const DBGridColumn &c : w->DBGrid1->columns()) {
        titles.append(c.title);
        QCOMPARE(c.width, 150);
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("存货分类编号"), QStringLiteral("存货编号"), QStringLiteral("存货名称"),
                                  QStringLiteral("规格型号"), QStringLiteral("计量单位")}));
    // The window opens the invoice lines along with its own sets; the loop at the end checks that
    // closing it closes them again.
    QVERIFY(dm->ClientDataSetxsdzb->active());
    QVERIFY(!w->DBEdit5->isEnabled());

    w->closeWindow();
    // Runs the window's deletion if closing only scheduled it, so the sets are checked after the
    // window is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (ClientDataSet *set : {dm->ClientDataSetchfl, dm->ClientDataSetch, dm->ClientDataSetxsdzb})
        QVERIFY(!set->active());
}

// The last three rows all expect an empty list, each for its own reason: a lowest-level
// classification without goods, a top level whose goods are filed one level down, and the root.
// "(01) 饮料" has to stay empty although 01-001 beneath it holds five goods.
void TestChEditor::listFollowsTheTree_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("lowest level") << "(02-001) 工具" << QStringList{"T01"};
    QTest::newRow("lowest level, several") << "(01-001) 碳酸饮料" << kit::goodsCodes();
    QTest::newRow("lowest level, none") << "(01-002) 果汁" << QStringList{};
    QTest::newRow("top level") << "(01) 饮料" << QStringList{};
    QTest::newRow("root") << "存货分类" << QStringList{};
}

void TestChEditor::listFollowsTheTree()
{
    QFETCH(QString, node);
    QFETCH(QStringList, codes);
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(02-001) 工具")); // something listed first
    // Turned to the single-record page so that the final check of page 1 proves the click on the
    // node brought the list back.
    w->PageControl1->setCurrentIndex(0);
    clickNode(w->TreeView1, node);
    QCOMPARE(listedCodes(), codes);
    QCOMPARE(w->DBGrid1->model()->rowCount(), codes.size());
    QCOMPARE(w->PageControl1->currentIndex(), 1);
}

// Tells rows hidden by a filter from rows never fetched. heldCodes() looks past the filter, so
// goods of another classification left in the set would show up here even when the grid looks
// right.
void TestChEditor::holdsOnlyTheSelectedClassification()
{
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    QCOMPARE(heldCodes(), QStringList{}); // nothing selected yet
    QStringList drinks = kit::goodsCodes();
    drinks.sort();
    // 02-001 is visited twice, the second time after two nodes with nothing to hold, to show that
    // an emptied set is filled again. The sequence also ends there, so the later click on 01-002
    // is a real change of selection.
    const struct {
        QString node;
        QStringList held;
    } steps[] = {
        {QStringLiteral("(01-001) 碳酸饮料"), drinks},
        {QStringLiteral("(02-001) 工具"), {QStringLiteral("T01")}},
        {QStringLiteral("(01) 饮料"), {}},
        {QStringLiteral("(01-002) 果汁"), {}},
        {QStringLiteral("(02-001) 工具"), {QStringLiteral("T01")}},
    };
    for (const auto &step : steps) {
        clickNode(w->TreeView1, step.node);
        QCOMPARE(heldCodes(), step.held);
        // Equal sizes mean the filter hides none of the rows held.
        QCOMPARE(listedCodes().size(), step.held.size());
    }
    // Goods stored meanwhile by someone else come with the next classification picked.
    m_kit->exec(QStringLiteral("insert into ch (chid, chname, chflid) values ('J01', '橙汁', '01-002')"));
    clickNode(w->TreeView1, QStringLiteral("(01-002) 果汁"));
    // 01-002 was empty when first picked in the loop; finding J01 now shows that picking a
    // classification fetches anew and doesn't reuse the earlier result.
    QCOMPARE(heldCodes(), QStringList{QStringLiteral("J01")});
    QCOMPARE(w->DBGrid1->model()->rowCount(), 1);
}

// Goods may be filed only under a code such as 01-001, so having no node, the root or a two-digit
// code selected must all give the same refusal.
void TestChEditor::insertAboveTheLowestLevelIsRefused_data()
{
    QTest::addColumn<QString>("node"); // empty: none selected
    QTest::newRow("none selected") << "";
    QTest::newRow("root") << "存货分类";
    QTest::newRow("top level") << "(01) 饮料";
}

void TestChEditor::insertAboveTheLowestLevelIsRefused()
{
    QFETCH(QString, node);
    Dialogs::Recorder boxes;
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    // An empty name means the window is left as it opened, with no node selected.
    if (!node.isEmpty())
        clickNode(w->TreeView1, node);
    click(w->n_insert);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Information);
    QCOMPARE(boxes.shown().first().caption, QStringLiteral("Varnex系统"));
    QCOMPARE(boxes.shown().first().text, QStringLiteral("非末级不能添加."));
    QVERIFY(!editing(w));
    // The refusal has to come before a row is begun; a set in another state would hold a half-made
    // goods row.
    QCOMPARE(dm->ClientDataSetch->state(), DataSetState::Browse);
}

// Follows one insert from the tree to the database: the selected node supplies the classification
// code, the operator types the other four fields, and Save writes the row. DBEdit5 shows the code
// but stays disabled throughout, so the goods can't be moved to a different classification by
// typing.
void TestChEditor::insertFillsTheClassificationCode()
{
    Dialogs::Recorder boxes;
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01-002) 果汁"));
    click(w->n_insert);
    QVERIFY(editing(w));
    QCOMPARE(w->PageControl1->currentIndex(), 0);
    QCOMPARE(w->focusWidget(), w->DBEdit1);
    QCOMPARE(w->DBEdit5->text(), QStringLiteral("01-002"));
    QVERIFY(!w->DBEdit5->isEnabled());

    kit::typeInto(w->DBEdit1, QStringLiteral("J01"));
    // Return has to move on to the next field instead of saving or closing.
    QTest::keyClick(w->DBEdit1, Qt::Key_Return);
    QCOMPARE(w->focusWidget(), w->DBEdit2);
    kit::typeInto(w->DBEdit2, QStringLiteral("橙汁"));
    kit::typeInto(w->DBEdit3, QStringLiteral("1L"));
    kit::typeInto(w->DBEdit4, QStringLiteral("盒"));
    click(w->n_save);
    QVERIFY(boxes.shown().isEmpty());
    QVERIFY(!editing(w));
    QVERIFY(!w->DBEdit5->isEnabled());
    // The four columns are joined into one text so that a single comparison covers them. In SQL a
    // null in any of them makes the whole text null, so a field that was not saved fails the test
    // as well.
    QCOMPARE(stored(QStringLiteral("select chflid || '/' || chname || '/' || ggxh || '/' || jldw from ch where chid = 'J01'")),
             QStringList{QStringLiteral("01-002/橙汁/1L/盒")});
    // The new row carries 01-002, the classification picked, so it belongs in the list right after
    // the save.
    QCOMPARE(listedCodes(), QStringList{"J01"});
}

// With no goods under (01) there is no row to edit. The message is of kind Plain, unlike the
// Information box of a refused insert.
void TestChEditor::editWithEmptyListStaysBrowsing()
{
    Dialogs::Recorder boxes;
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01) 饮料"));
    click(w->n_edit);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Plain);
    QCOMPARE(boxes.shown().first().text, QStringLiteral("请先正确地选择到存货的分类或者当前分类下无存货"));
    QVERIFY(!editing(w));
    QCOMPARE(dm->ClientDataSetch->state(), DataSetState::Browse);
    // Rules out that Edit began a new row on the empty set, which would be posted by a later save.
    QCOMPARE(dm->ClientDataSetch->changeCount(), 0);
}

// The list holds only the goods of 02-001, so the window can't see that G01 is taken under 01-001;
// the refusal comes from the server. The typed row has to survive it, so that the operator can
// correct the code and save again.
void TestChEditor::takenGoodsCodeIsReportedAndStaysPending()
{
    Dialogs::Recorder boxes;
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(02-001) 工具"));
    click(w->n_insert);
    kit::typeInto(w->DBEdit1, QStringLiteral("G01")); // taken under 01-001
    kit::typeInto(w->DBEdit2, QStringLiteral("钳子"));
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::ErrorReport);
    QVERIFY(editing(w));
    // The refused row is still pending in the set, while the database keeps 可乐 under G01.
    QVERIFY(dm->ClientDataSetch->changeCount() > 0);
    QCOMPARE(stored(QStringLiteral("select chname from ch where chid = 'G01'")), QStringList{QStringLiteral("可乐")});

    kit::typeInto(w->DBEdit1, QStringLiteral("T02"));
    click(w->n_save);
    // The recorder keeps earlier boxes, so a count still at 1 means the second save raised none.
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY(!editing(w));
    QCOMPARE(dm->ClientDataSetch->changeCount(), 0);
    QCOMPARE(stored(QStringLiteral("select chname from ch where chid = 'T02'")), QStringList{QStringLiteral("钳子")});
}

// G02 is refused because invoice X001 has a line with it, and that check comes before the
// question, so no confirmation is asked. With an empty list the order is the reverse: the question
// first, then the notice that there is nothing to delete.
void TestChEditor::deleteChecks_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("goodsRow"); // the list row made current first; empty: leave it
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("goodsLeft"); // in the database, all classifications

    const QStringList all{"G01", "G02", "G03", "G04", kit::longGoodsCode(), "T01"};
    const QString confirm = QStringLiteral("请确认是否要删除");
    QStringList withoutG01 = all;
    withoutG01.removeOne(QStringLiteral("G01"));
    QTest::newRow("goods in use") << "(01-001) 碳酸饮料" << "G02"
                                  << QStringList{QStringLiteral("该存货已使用，不可删除")} << all;
    QTest::newRow("goods unused") << "(01-001) 碳酸饮料" << "G01" << QStringList{confirm} << withoutG01;
    QTest::newRow("empty list") << "(01-002) 果汁" << "" << QStringList{confirm, QStringLiteral("无记录可删除")} << all;
    QTest::newRow("top level does nothing") << "(01) 饮料" << "" << QStringList{} << all;
    QTest::newRow("root does nothing") << "存货分类" << "" << QStringList{} << all;
}

void TestChEditor::deleteChecks()
{
    QFETCH(QString, node);
    QFETCH(QString, goodsRow);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, goodsLeft);

    Dialogs::Recorder boxes;
    // Answers yes to any question, so a row that must keep its goods can't pass merely because the
    // question was declined.
    boxes.answer(true);
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    // Every row starts from the classification with five goods, so that there is a current goods
    // row before the node under test is picked. A Delete that acted on this leftover row would
    // remove one of the drinks and fail the comparison below.
    clickNode(w->TreeView1, QStringLiteral("(01-001) 碳酸饮料"));
    if (!goodsRow.isEmpty())
        QVERIFY(dm->ClientDataSetch->locate(QStringLiteral("chid"), goodsRow));
    if (node != QStringLiteral("(01-001) 碳酸饮料"))
        clickNode(w->TreeView1, node); // a goods row may still be current
    click(w->n_delete);

    QStringList shown;
    for (const Dialogs::Shown &box : boxes.shown())
        shown.append(box.text);
    // Compared as a list, so the order of the boxes counts as well as their texts.
    QCOMPARE(shown, messages);
    QStringList left = stored(QStringLiteral("select chid from ch order by chid"));
    QStringList expected = goodsLeft;
    // Both sides are sorted by QString, as the database may place the Chinese code differently
    // from the expected list, where it stands before T01.
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
    // Nothing may stay pending, whether the deletion went through or was refused.
    QCOMPARE(dm->ClientDataSetch->changeCount(), 0);
    QVERIFY(!editing(w));
}

// The check for goods in use needs invoice lines, and ClientDataSetxsdzb2 is shared with another
// window. The test sets that dataset up as the other window would, runs a refused Delete, and
// requires its filter, command text and rows to be as before.
void TestChEditor::inUseCheckLeavesTheLineDataSetAlone()
{
    // The invoice window keeps the stored lines restricted to one other invoice.
    ClientDataSet *lines = dm->ClientDataSetxsdzb2;
    lines->open();
    lines->setFilter(QStringLiteral("xsdid='X999'"));
    lines->setFiltered(true);
    // No invoice X999 exists, so this set shows no line of G02. A check that trusted the rows
    // visible here would take G02 for unused.
    QCOMPARE(lines->recordCount(), 0);

    Dialogs::Recorder boxes;
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01-001) 碳酸饮料"));
    QVERIFY(dm->ClientDataSetch->locate(QStringLiteral("chid"), QStringLiteral("G02")));
    click(w->n_delete);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().text, QStringLiteral("该存货已使用，不可删除"));
    QCOMPARE(lines->filter(), QStringLiteral("xsdid='X999'"));
    // The seed clears this text, so anything found here would have been put in by the check and
    // would narrow the other window's next fetch.
    QVERIFY(lines->commandText().isEmpty());

    // Fetched again with the text it holds, it still has every stored line.
    lines->setFilter(QString());
    lines->refresh();
    // The one line of X001: had the check left a narrower query behind, this fetch could miss it.
    QCOMPARE(lines->recordCount(), 1);
}

// Refresh moves the selection to the root but, unlike a click on the root, leaves the goods list
// as it was. The classification added by someone else stays out of the tree, since the tree is
// rebuilt from the rows already fetched.
void TestChEditor::refreshSelectsRootAndKeepsTheList()
{
    TFrmch *w = OpenChildForm(Frmch, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(02-001) 工具"));
    m_kit->exec(QStringLiteral("insert into chfl (chflid, chflname) values ('05', '别处新增')"));
    click(w->n_refresh);
    // The root is the tree's first top-level item; T01 is still listed below although its node is
    // no longer selected.
    QCOMPARE(w->TreeView1->selectedItems(), QList<QTreeWidgetItem *>{w->TreeView1->topLevelItem(0)});
    QCOMPARE(listedCodes(), QStringList{"T01"});
    QVERIFY(!goodskit::node(w->TreeView1, QStringLiteral("(05) 别处新增"))); // rows are not fetched again
    QVERIFY(goodskit::node(w->TreeView1, QStringLiteral("(02-001) 工具")));
}

MASTERDATA_TEST_MAIN(TestChEditor)
#include "tst_cheditor.moc"
