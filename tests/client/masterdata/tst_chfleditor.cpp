// The goods classification editor against a real server: the tree, the checks of
// Insert, Edit, Save and Delete, saves the server refuses, and what the goods count
// leaves of the shared goods dataset.
#include "ChflCode.h"
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "GoodsTreeKit.h"
#include "OpenChildForm.h"
#include "TFrmch.h"
#include "TFrmchfl.h"
#include "Tdm.h"
#include "TestMain.h"

#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

using goodskit::click;
using goodskit::clickNode;
using goodskit::outline;

namespace {

const QString Notice = QStringLiteral("Varnex系统");

// All five signs have to agree for the editing state. A test that expects the opposite therefore
// learns only that at least one of them is missing.
bool editing(TFrmchfl *w)
{
    return w->n_save->isEnabled() && w->n_cancel->isEnabled() && !w->n_insert->isEnabled()
        && w->DBEdit1->isEnabled() && !w->TreeView1->isEnabled();
}

} // namespace

// The kit is built once and shared; QTest runs init() before every test and data row, which brings
// back the seven seeded classifications. Counts such as 7 and 8 in the tests rest on that, so
// adding a classification to goodskit::reseed() means changing them here as well.
class TestChflEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init() { goodskit::reseed(*m_kit); }
    void cleanup() { m_kit->closeAllWindows(); }

    void opensOnTheListWithTheTree();
    void saveChecks_data();
    void saveChecks();
    void newNodeGoesLastUntilRefresh();
    void codeOfNoLevelIsStoredButNotShown();
    void editedCodeTakenIsReportedAndTreeKept();
    void commandsWithoutASelectedNode();
    void keyboardSelectionActsOnTheSelectedNode();
    void deleteChecks_data();
    void deleteChecks();
    void goodsCountLeavesTheGoodsDataSetAlone();
    void longNodeTextsShowWhole_data();
    void longNodeTextsShowWhole();

private:
    QStringList stored(const QString &sql) { return m_kit->column(sql); }
    std::unique_ptr<kit::MasterDataKit> m_kit;
};

// The goods editor and the classification editor share the base TChflTreeEditor, so the same width
// rule is checked in both.
void TestChflEditor::longNodeTextsShowWhole_data()
{
    QTest::addColumn<bool>("goodsEditor"); // both tree windows
    QTest::newRow("存货分类档案") << false;
    QTest::newRow("存货档案") << true;
}

void TestChflEditor::longNodeTextsShowWhole()
{
    QFETCH(bool, goodsEditor);
    // Stored before the window opens, because the panel gets its width from the node texts at the
    // start.
    m_kit->exec(QStringLiteral("insert into chfl (chflid, chflname) values ('01-003','进口碳酸饮料与果汁混合装节日礼盒')"));
    // The two branches yield different window types. Casting one to the common base gives the
    // conditional expression a single type, to which the other converts.
    TChflTreeEditor *w = goodsEditor ? static_cast<TChflTreeEditor *>(OpenChildForm(Frmch, m_kit->area()))
                                     : OpenChildForm(Frmchfl, m_kit->area());
    // Widths are only meaningful once the window is on screen and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(w->window()));
    const QString longest = QStringLiteral("(01-003) 进口碳酸饮料与果汁混合装节日礼盒");
    const QList<QTreeWidgetItem *> found = w->TreeView1->findItems(longest, Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    QTreeWidgetItem *node = found.first();
    QCOMPARE(node->toolTip(0), longest);
    // At start the panel is wide enough for the longest node, even before it is shown.
    node->parent()->setExpanded(true);
    // Lets the pending layout run, so that the rectangle and the scroll range below include the
    // expanded node.
    QTest::qWait(0);
    // Adds up where the text ends, in viewport coordinates: the item's left edge, which includes
    // the indentation, then the icon, then the width of the text in the tree's font. Frame margins
    // are not counted, so the scroll bar check that follows is needed as well.
    const int textRight = w->TreeView1->visualItemRect(node).left() + w->TreeView1->iconSize().width()
        + w->TreeView1->fontMetrics().horizontalAdvance(longest);
    QVERIFY2(textRight <= w->TreeView1->viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2").arg(textRight).arg(w->TreeView1->viewport()->width())));
    // A maximum of 0 means there is nothing to scroll to, so no node reaches past the right edge.
    QCOMPARE(w->TreeView1->horizontalScrollBar()->maximum(), 0);
    // Made narrow by the operator, the tree scrolls sideways to the end of the text.
    auto *splitter = w->findChild<QSplitter *>(QStringLiteral("Splitter1"));
    QVERIFY(splitter);
    // QSplitter shares out its width in the ratio of these numbers, so the tree gets about
    // 80/1080, or 7 percent, unless a minimum size keeps it wider.
    splitter->setSizes({80, 1000});
    QTest::qWait(0);
    // A range above 0 shows that the tree offers scrolling for the hidden part rather than cutting
    // the text short.
    QVERIFY(w->TreeView1->horizontalScrollBar()->maximum() > 0);
}

// Pins down the window as it opens and what it leaves behind when closed. No node is selected at
// the start, which commandsWithoutASelectedNode() relies on.
void TestChflEditor::opensOnTheListWithTheTree()
{
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    QCOMPARE(w->windowTitle(), QStringLiteral("存货分类设置"));
    QCOMPARE(w->PageControl1->currentIndex(), 1);
    QCOMPARE(w->PageControl1->tabText(0), QStringLiteral("单张"));
    QCOMPARE(w->PageControl1->tabText(1), QStringLiteral("列表"));
    QCOMPARE(w->Label1->text(), QStringLiteral("本软件存货分类编码格式为：xx-xxx"));
    // Seven lines for the root and six classifications. Code 1234 fits neither xx nor xx-xxx and
    // has no node, while the grid counts it: six rows with a level plus this one make 7.
    QCOMPARE(outline(w->TreeView1),
             (QStringList{QStringLiteral("存货分类"), QStringLiteral("  (01) 饮料"), QStringLiteral("    (01-001) 碳酸饮料"),
                          QStringLiteral("    (01-002) 果汁"), QStringLiteral("  (02) 五金"),
                          QStringLiteral("    (02-001) 工具"), QStringLiteral("  (03) 杂货")}));
    QVERIFY(w->TreeView1->selectedItems().isEmpty());
    QVERIFY(w->StatusPanel1->text().isEmpty());
    QVERIFY(!w->DBGrid1->isEnabled());
    QCOMPARE(w->DBGrid1->columns().first().title, QStringLiteral("存货分类编码"));
    QCOMPARE(w->DBGrid1->columns().first().width, 140);
    QCOMPARE(w->DBGrid1->model()->rowCount(), 7); // every row, the one of no level too
    QCOMPARE(dm->ClientDataSetch->active(), true);
    QCOMPARE(dm->ClientDataSetchfl_index->active(), true);

    w->closeWindow();
    // Carries out a deletion that closing may only have scheduled, so the sets are looked at once
    // the window is gone. Two of them are closed with it, while ClientDataSetchfl_index stays
    // open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!dm->ClientDataSetchfl->active());
    QVERIFY(!dm->ClientDataSetch->active());
    QVERIFY(dm->ClientDataSetchfl_index->active());
}

// Each row is an insert that Save has to refuse before it reaches the database. The first two
// break the format: "1" leaves the second place of the mask blank, shown as "1_", and "02-001"
// under 01 has its first two digits changed, after which the edit is put back to "01-___". The
// other three are duplicates and keep what was typed.
void TestChflEditor::saveChecks_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("storedElsewhere"); // a code another client stores after opening
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("codeAfter"); // as the code edit shows it
    QTest::addColumn<int>("pageAfter");

    QTest::newRow("one digit under the root") << "存货分类" << "1" << "" << "编码应为两位" << "1_" << 0;
    QTest::newRow("another top-level code under 01") << "(01) 饮料" << "02-001" << "" << "前面两位不能变，请确认!"
                                                      << "01-___" << 0;
    QTest::newRow("top-level code that exists") << "存货分类" << "02" << "" << "类别编码已重复" << "02" << 0;
    QTest::newRow("lowest code that exists") << "(01) 饮料" << "01-002" << "" << "类别编码已重复" << "01-002" << 0;
    // 04 is stored after the window has fetched its rows, so the duplicate can be found only by
    // asking the database.
    QTest::newRow("code stored by another client") << "存货分类" << "04" << "04" << "类别编码已重复" << "04" << 0;
}

void TestChflEditor::saveChecks()
{
    QFETCH(QString, parent);
    QFETCH(QString, typed);
    QFETCH(QString, storedElsewhere);
    QFETCH(QString, message);
    QFETCH(QString, codeAfter);
    QFETCH(int, pageAfter);

    Dialogs::Recorder boxes;
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    // Has to follow the opening of the window; stored earlier, the code would already be among the
    // fetched rows.
    if (!storedElsewhere.isEmpty())
        m_kit->exec(QStringLiteral("insert into chfl (chflid, chflname) values ('%1', '别处')").arg(storedElsewhere));
    const QStringList treeBefore = outline(w->TreeView1);
    clickNode(w->TreeView1, parent);
    click(w->n_insert);
    QVERIFY(editing(w));
    kit::typeInto(w->DBEdit1, typed);
    kit::typeInto(w->DBEdit2, QStringLiteral("新分类"));
    // Leaves the page with the code edit, so that the duplicate case can show Save returning to it
    // and putting the focus there.
    w->PageControl1->setCurrentIndex(1);
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Information);
    QCOMPARE(boxes.shown().first().caption, Notice);
    QCOMPARE(boxes.shown().first().text, message);
    QVERIFY(editing(w));
    QCOMPARE(w->DBEdit1->displayText(), codeAfter);
    // Page and focus are checked for duplicates only; for the two format errors pageAfter is not
    // used.
    if (message == QStringLiteral("类别编码已重复")) {
        QCOMPARE(w->PageControl1->currentIndex(), pageAfter);
        QCOMPARE(w->focusWidget(), w->DBEdit1);
    }
    QCOMPARE(outline(w->TreeView1), treeBefore);
    // Seven seeded codes, or eight with the one the other client stored; the refused code must not
    // add to either.
    QCOMPARE(stored(QStringLiteral("select chflid from chfl")).size(), storedElsewhere.isEmpty() ? 7 : 8);
    QVERIFY(stored(QStringLiteral("select chflid from chfl where chflname = '新分类'")).isEmpty());

    // Cancel leaves nothing behind.
    click(w->n_cancel);
    QVERIFY(!editing(w));
    // Cancel has to discard the refused row, or it would go out with the next save.
    QCOMPARE(dm->ClientDataSetchfl->changeCount(), 0);
}

// A saved node is appended after its siblings, whatever its code, and takes its sorted place only
// on Refresh. The codes are chosen to show this: 01-000 belongs before 01-001, and 00 before 01,
// yet both first appear last.
void TestChflEditor::newNodeGoesLastUntilRefresh()
{
    Dialogs::Recorder boxes;
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01) 饮料"));
    click(w->n_insert);
    QCOMPARE(w->PageControl1->currentIndex(), 0);
    QCOMPARE(w->focusWidget(), w->DBEdit1);
    QCOMPARE(w->DBEdit1->editMask(), ChflCode::LowestMask);
    // The parent's code and the hyphen are filled in, which leaves three places to type.
    QCOMPARE(w->DBEdit1->displayText(), QStringLiteral("01-___"));
    // The operator types the last three digits where the cursor stands.
    for (QChar digit : QStringLiteral("000"))
        QTest::keyClick(w->DBEdit1, digit.toLatin1());
    kit::typeInto(w->DBEdit2, QStringLiteral("矿泉水"));
    click(w->n_save);
    QVERIFY(boxes.shown().isEmpty());
    QVERIFY(!editing(w));
    QCOMPARE(stored(QStringLiteral("select chflname from chfl where chflid = '01-000'")),
             QStringList{QStringLiteral("矿泉水")});

    QTreeWidgetItem *drinks = goodskit::node(w->TreeView1, QStringLiteral("(01) 饮料"));
    QCOMPARE(drinks->child(drinks->childCount() - 1)->text(0), QStringLiteral("(01-000) 矿泉水"));
    click(w->n_refresh);
    // Looked up again, because Refresh rebuilds the tree and the earlier item pointer may no
    // longer be valid.
    drinks = goodskit::node(w->TreeView1, QStringLiteral("(01) 饮料"));
    QCOMPARE(drinks->child(0)->text(0), QStringLiteral("(01-000) 矿泉水"));
    QCOMPARE(w->TreeView1->selectedItems(), QList<QTreeWidgetItem *>{w->TreeView1->topLevelItem(0)});

    // A top-level classification under the root, with the two-digit mask.
    clickNode(w->TreeView1, QStringLiteral("存货分类"));
    click(w->n_insert);
    QCOMPARE(w->DBEdit1->editMask(), ChflCode::TopMask);
    kit::typeInto(w->DBEdit1, QStringLiteral("00"));
    kit::typeInto(w->DBEdit2, QStringLiteral("赠品"));
    click(w->n_save);
    QVERIFY(boxes.shown().isEmpty());
    QTreeWidgetItem *root = w->TreeView1->topLevelItem(0);
    // No Refresh follows here, so 00 is still the last child although it sorts first.
    QCOMPARE(root->child(root->childCount() - 1)->text(0), QStringLiteral("(00) 赠品"));
}

// Save checks the length of a top-level code but not that of a lower one, so "02-5" goes through.
// With four characters it is neither xx nor xx-xxx, hence it gets no node, either right after the
// save or when the tree is rebuilt.
void TestChflEditor::codeOfNoLevelIsStoredButNotShown()
{
    Dialogs::Recorder boxes;
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    const QStringList treeBefore = outline(w->TreeView1);
    clickNode(w->TreeView1, QStringLiteral("(02) 五金"));
    click(w->n_insert);
    QTest::keyClick(w->DBEdit1, '5'); // "02-5": no length check on a lowest-level code
    kit::typeInto(w->DBEdit2, QStringLiteral("半截编码"));
    click(w->n_save);
    QVERIFY(boxes.shown().isEmpty());
    QVERIFY(!editing(w));
    QCOMPARE(stored(QStringLiteral("select chflid from chfl where chflname = '半截编码'")), QStringList{"02-5"});
    QCOMPARE(outline(w->TreeView1), treeBefore);
    click(w->n_refresh);
    QCOMPARE(outline(w->TreeView1), treeBefore);
}

// An edit, unlike an insert, is saved without a search for duplicates, so changing 01-002 to
// 01-001 gets as far as the server and comes back as an error report. The window has to stay in
// editing with the tree untouched, and a corrected code has to go through on the next save.
void TestChflEditor::editedCodeTakenIsReportedAndTreeKept()
{
    Dialogs::Recorder boxes;
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01-002) 果汁"));
    click(w->n_edit);
    QVERIFY(editing(w));
    QCOMPARE(w->DBEdit1->value(), QStringLiteral("01-002"));
    const QStringList treeBefore = outline(w->TreeView1);
    // Editing does not look for duplicates: the database key refuses the code.
    kit::typeInto(w->DBEdit1, QStringLiteral("01-001"));
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::ErrorReport);
    QVERIFY(editing(w));
    QCOMPARE(outline(w->TreeView1), treeBefore);
    // Looked up by name, since the code is what was being changed: 果汁 must still be stored under
    // its old code.
    QCOMPARE(stored(QStringLiteral("select chflid from chfl where chflname = '果汁'")), QStringList{"01-002"});

    // Corrected, it is stored and the node follows; its old node is gone.
    kit::typeInto(w->DBEdit1, QStringLiteral("01-009"));
    kit::typeInto(w->DBEdit2, QStringLiteral("鲜榨果汁"));
    click(w->n_save);
    // Boxes add up in the recorder, so 1 means that the corrected save was silent.
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY(!editing(w));
    QCOMPARE(stored(QStringLiteral("select chflname from chfl where chflid = '01-009'")),
             QStringList{QStringLiteral("鲜榨果汁")});
    // The node has to be replaced and not joined by a second one: the old text is gone and the new
    // one is present.
    QVERIFY(!goodskit::node(w->TreeView1, QStringLiteral("(01-002) 果汁")));
    QVERIFY(goodskit::node(w->TreeView1, QStringLiteral("(01-009) 鲜榨果汁")));
    QCOMPARE(dm->ClientDataSetchfl->changeCount(), 0);
}

// Insert and Edit each answer with an information box when no node is selected, whereas Delete
// does nothing at all.
void TestChflEditor::commandsWithoutASelectedNode()
{
    Dialogs::Recorder boxes;
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    click(w->n_insert);
    click(w->n_edit);
    QCOMPARE(boxes.shown().size(), 2);
    for (const Dialogs::Shown &box : boxes.shown())
        QCOMPARE(box.kind, Dialogs::Kind::Information);
    QVERIFY(!editing(w));
    click(w->n_delete);
    // Still the two boxes from Insert and Edit, so Delete neither asked nor complained.
    QCOMPARE(boxes.shown().size(), 2);
    QCOMPARE(stored(QStringLiteral("select chflid from chfl")).size(), 7);
    QCOMPARE(dm->ClientDataSetchfl->state(), DataSetState::Browse);
}

// Selecting by keyboard has to move everything a mouse click moves: the node, the dataset's
// current row shown in DBEdit1, and the target of Delete. If the row lagged behind, Delete would
// act on 01-001, which holds goods, and the box would carry a different text.
void TestChflEditor::keyboardSelectionActsOnTheSelectedNode()
{
    Dialogs::Recorder boxes;
    boxes.answer(true);
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01-001) 碳酸饮料"));
    // 01-002 is the next visible node below 01-001, so one key press reaches it.
    goodskit::arrowDown(w->TreeView1);
    QCOMPARE(w->selectedNode()->text(0), QStringLiteral("(01-002) 果汁"));
    QCOMPARE(w->DBEdit1->value(), QStringLiteral("01-002"));
    click(w->n_delete); // 01-002 has no goods: confirmed and deleted, 01-001 stays
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().text, QStringLiteral("请确认是否要删除"));
    // The pattern needs the hyphen, so the top-level code 01 is not among the results.
    QCOMPARE(stored(QStringLiteral("select chflid from chfl where chflid like '01-%' order by chflid")),
             QStringList{"01-001"});
    QVERIFY(!goodskit::node(w->TreeView1, QStringLiteral("(01-002) 果汁")));
}

// Covers both reasons for a refusal, goods filed under a lowest-level code and sub-classifications
// under a top-level one, then both answers to the question. In the refused rows and for the root
// no question is asked, so their answer has no effect; it is yes so that a question asked by
// mistake would delete something.
void TestChflEditor::deleteChecks_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");

    const QString confirm = QStringLiteral("请确认是否要删除");
    QTest::newRow("lowest with goods") << "(01-001) 碳酸饮料" << true
                                       << QStringList{QStringLiteral("相应的存货档案不为空，不可删除")} << false;
    QTest::newRow("top with sub-classifications") << "(02) 五金" << true
                                                  << QStringList{QStringLiteral("该分类之下仍有子分类，不可删除")} << false;
    QTest::newRow("lowest without goods, yes") << "(01-002) 果汁" << true << QStringList{confirm} << true;
    QTest::newRow("top without sub-classifications, no") << "(03) 杂货" << false << QStringList{confirm} << false;
    QTest::newRow("top without sub-classifications, yes") << "(03) 杂货" << true << QStringList{confirm} << true;
    QTest::newRow("root") << "存货分类" << true << QStringList{} << false;
}

void TestChflEditor::deleteChecks()
{
    QFETCH(QString, node);
    QFETCH(bool, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);

    Dialogs::Recorder boxes;
    boxes.answer(answer);
    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    clickNode(w->TreeView1, node);
    click(w->n_delete);

    QStringList shown;
    for (const Dialogs::Shown &box : boxes.shown())
        shown.append(box.text);
    QCOMPARE(shown, messages);
    // The root's text carries no code, so the database check is skipped for it and only the tree
    // is compared.
    const QString code = ChflCode::codeOfNodeText(node);
    if (!code.isEmpty())
        QCOMPARE(stored(QStringLiteral("select chflid from chfl where chflid = '%1'").arg(code)).isEmpty(), deleted);
    // Tree and database have to agree: the node is gone exactly when its row is.
    QCOMPARE(goodskit::node(w->TreeView1, node) == nullptr, deleted);
    // Also after a "no", when a deletion marked in the set but not sent would still be pending.
    QCOMPARE(dm->ClientDataSetchfl->changeCount(), 0);
    QVERIFY(!editing(w));
}

// Deleting a classification requires counting its goods, while the goods dataset may be in use by
// the goods window. With both windows open, the count for 01-001 has to find its five goods
// although the shared set holds only T01 of 02-001, and it must leave that set as it was.
void TestChflEditor::goodsCountLeavesTheGoodsDataSetAlone()
{
    Dialogs::Recorder boxes;
    // The goods window shows one classification: 02-001's one goods row.
    TFrmch *goodsWindow = OpenChildForm(Frmch, m_kit->area());
    clickNode(goodsWindow->TreeView1, QStringLiteral("(02-001) 工具"));
    ClientDataSet *goods = dm->ClientDataSetch;
    QCOMPARE(goods->recordCount(), 1);
    // Kept for comparison after the Delete, since this text decides which goods the next fetch
    // brings.
    const QString commandText = goods->commandText();

    TFrmchfl *w = OpenChildForm(Frmchfl, m_kit->area());
    clickNode(w->TreeView1, QStringLiteral("(01-001) 碳酸饮料"));
    click(w->n_delete);
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().text, QStringLiteral("相应的存货档案不为空，不可删除"));
    // Filter, text and row count are checked separately, as a change to any one of them would
    // alter the goods window's list.
    QCOMPARE(goods->filter(), QStringLiteral("chflid='02-001'"));
    QCOMPARE(goods->commandText(), commandText);
    QCOMPARE(goods->recordCount(), 1);

    // Opened afresh with the text it holds, the goods set still holds the goods of the
    // classification the goods window picked, and with no text of its own every goods row.
    goods->close();
    goods->setFilter(QString());
    goods->open();
    // The filter is empty now, so it is the command text alone that limits the result to T01.
    QCOMPARE(goods->recordCount(), 1);
    goods->close();
    goods->setCommandText(QString());
    goods->open();
    // Five goods under 01-001 plus T01 make 6, which shows that the single row before came from
    // the text and not from missing goods.
    QCOMPARE(goods->recordCount(), kit::goodsCodes().size() + 1);
}

MASTERDATA_TEST_MAIN(TestChflEditor)
#include "tst_chfleditor.moc"
