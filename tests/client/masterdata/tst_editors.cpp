// What the customer and salesperson editors add to the pattern: the customer list
// re-opened in full, the guarded customer save, a save or delete the server refuses,
// and Refresh.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "DrawnContrast.h"
#include "MasterDataKit.h"
#include "OpenChildForm.h"
#include "TFrmkh.h"
#include "TFrmywy.h"
#include "Tdm.h"
#include "TestMain.h"
#include "WindowLook.h"

#include <QFrame>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>

namespace {

void click(QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reads the state from what the operator can see instead of asking the window's own flag. All five
// conditions must hold, so a single button out of step makes the result false. The window must
// have at least one toggled edit, because first() needs a non-empty list.
bool editing(TRecordEditor *w)
{
    return w->n_save->isEnabled() && w->n_cancel->isEnabled() && !w->n_insert->isEnabled()
        && !w->n_exit->isEnabled() && w->toggledEdits().first()->isEnabled();
}

} // namespace

// All tests share one kit, unlike a test that drops its server. Isolation comes from init(), which
// reseeds before each test and data row, and cleanup(), which closes the windows afterwards. A
// test that broke the kit itself would affect the ones after it.
class TestEditors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init() { m_kit->reseed(); }
    void cleanup() { m_kit->closeAllWindows(); }

    void customerListIsLaidOutAsDesigned();
    void editAfterOpeningEditsFirstCustomer();
    void duplicateCustomerCodeAsksAndStaysEditing();
    void cancelAfterRefusedSaveDropsTheRecord();
    void refusedSalespersonSaveStaysEditingAndPending();
    void refusedDeleteBringsTheRecordBack();
    void saveOfACustomerChangedElsewhere_data();
    void saveOfACustomerChangedElsewhere();
    void refreshShowsRowsStoredElsewhere();
    void disabledListIsReadable();

private:
    // Asks the kit by SQL instead of reading the window's data set, so a test can tell what was
    // really stored from what is merely pending in the client.
    QStringList stored(const QString &sql) { return m_kit->column(sql); }
    std::unique_ptr<kit::MasterDataKit> m_kit;
};

void TestEditors::customerListIsLaidOutAsDesigned()
{
    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    QCOMPARE(w->windowTitle(), QStringLiteral("客户档案"));
    QCOMPARE(w->mdiFrame()->windowTitle(), QStringLiteral("客户档案"));
    QStringList titles;
    // Titles are gathered in column order, so the comparison below also fails if two columns are
    // swapped.
    for (const DBGridColumn &c : w->DBGrid1->columns()) {
        titles.append(c.title);
        QCOMPARE(c.width, 150);
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("联系电话"),
                                  QStringLiteral("联系地址"), QStringLiteral("帐号"), QStringLiteral("税号")}));
    QVERIFY(!w->DBGrid1->isEnabled());
    QVERIFY(w->DBGrid1->readOnly());
    QCOMPARE(w->DBGrid1->model()->rowCount(), kit::customers().size());
    // Each edit is found by the caption of its label.
    const QList<QLabel *> labels = w->findChildren<QLabel *>();
    const QStringList captions{QStringLiteral("客户编号："), QStringLiteral("客户名称："), QStringLiteral("联系电话："),
                               QStringLiteral("联系地址："), QStringLiteral("帐号："), QStringLiteral("税号：")};
    for (int i = 0; i < captions.size(); ++i) {
        auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == captions[i]; });
        // A failed check returns from the test, so the iterator is never dereferenced when no
        // label carries the caption.
        QVERIFY2(label != labels.end(), qPrintable(captions[i]));
        // The captions stand in the order in which Enter moves through the edits. Position i must
        // agree in both lists, so reordering the enter chain means reordering the captions too.
        QCOMPARE((*label)->buddy(), w->enterChain().at(i));
    }
    // Bar geometry: 73 × 22, 80 apart from x 8.
    QCOMPARE(w->n_insert->geometry(), QRect(8, 8, 73, 22));
    // Exit takes the seventh place in the bar: 8 + 6 * 80 puts it at x 488. With buttons 73 wide
    // and 80 apart, 7 pixels remain between neighbours.
    QCOMPARE(w->n_exit->geometry(), QRect(8 + 6 * 80, 8, 73, 22));
    QCOMPARE(w->buttonBar()->height(), 41);
}

void TestEditors::editAfterOpeningEditsFirstCustomer()
{
    // Another window left the shared customers on a single-row query, on its last row.
    ClientDataSet *customers = dm->ClientDataSetkh;
    // The data set belongs to dm and outlives any window, so whatever query was set last is still
    // in force when the next form opens.
    customers->setCommandText(QStringLiteral("select * from kh where khid = 'K03'"));
    customers->open();

    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    // Had the form reused the command it found, the count would be 1 and the edit below would
    // change K03 instead of K01.
    QCOMPARE(customers->recordCount(), kit::customers().size()); // the full list again
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("K01"));
    click(w->n_edit);
    kit::typeInto(w->DBEdit2, QStringLiteral("华联超市总店"));
    click(w->n_save);
    QVERIFY(!editing(w));
    QCOMPARE(stored(QStringLiteral("select khname from kh where khid = 'K01'")), QStringList{QStringLiteral("华联超市总店")});
    // The neighbouring customer is read as well, to show that the update reached one record and
    // not the whole table.
    QCOMPARE(stored(QStringLiteral("select khname from kh where khid = 'K02'")), QStringList{QStringLiteral("物美")});
}

void TestEditors::duplicateCustomerCodeAsksAndStaysEditing()
{
    Dialogs::Recorder boxes;
    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    click(w->n_insert);
    // K02 is a seeded customer, so the insert collides on the server.
    kit::typeInto(w->DBEdit1, QStringLiteral("K02"));
    kit::typeInto(w->DBEdit2, QStringLiteral("重复的客户"));
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    // A refused customer insert brings up a plain box asking whether the code is a duplicate,
    // whereas the salesperson editor shows an error report for the same mistake.
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Plain);
    QCOMPARE(boxes.shown().first().caption, QStringLiteral("Quenby"));
    QCOMPARE(boxes.shown().first().text, QStringLiteral("客户编号有无重复？"));
    QVERIFY(editing(w));
    QCOMPARE(stored(QStringLiteral("select khname from kh where khid = 'K02'")), QStringList{QStringLiteral("物美")});

    // The operator corrects the code and saves again: one new customer, nothing else.
    kit::typeInto(w->DBEdit1, QStringLiteral("K09"));
    click(w->n_save);
    // The recorder keeps earlier boxes, so a count still at 1 means that the second save raised
    // none.
    QCOMPARE(boxes.shown().size(), 1);
    QVERIFY(!editing(w));
    QCOMPARE(stored(QStringLiteral("select khname from kh where khid = 'K09'")), QStringList{QStringLiteral("重复的客户")});
    // Exactly one more than the seeded customers: the refused attempt left nothing behind, and the
    // retry did not store the record twice.
    QCOMPARE(stored(QStringLiteral("select khid from kh")).size(), kit::customers().size() + 1);
    QCOMPARE(dm->ClientDataSetkh->changeCount(), 0);
}

void TestEditors::cancelAfterRefusedSaveDropsTheRecord()
{
    Dialogs::Recorder boxes;
    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    click(w->n_insert);
    kit::typeInto(w->DBEdit1, QStringLiteral("K01"));
    click(w->n_save);
    QVERIFY(editing(w));

    // Cancelling after a refused save must do more than leave the editing mode. The new record has
    // to vanish from the list and from the pending changes, or a later save could send it again.
    click(w->n_cancel);
    QVERIFY(!editing(w));
    ClientDataSet *customers = dm->ClientDataSetkh;
    QCOMPARE(customers->changeCount(), 0);
    QCOMPARE(customers->recordCount(), kit::customers().size());
    click(w->n_refresh); // nothing pending blocks the refresh
    // Still the one box from the refused save, so neither Cancel nor Refresh had anything to
    // report.
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(customers->recordCount(), kit::customers().size());
}

void TestEditors::refusedSalespersonSaveStaysEditingAndPending()
{
    Dialogs::Recorder boxes;
    TFrmywy *w = OpenChildForm(Frmywy, m_kit->area());
    click(w->n_insert);
    kit::typeInto(w->DBEdit1, QStringLiteral("Y01"));
    kit::typeInto(w->DBEdit2, QStringLiteral("冒名"));
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::ErrorReport);
    QVERIFY(boxes.shown().first().text.contains(QStringLiteral("业务员")));
    QVERIFY(editing(w));
    ClientDataSet *salespersons = dm->ClientDataSetywy;
    // The refused record stays in the change log. Correcting the code and saving again sends that
    // same record, after which the log must be empty.
    QVERIFY(salespersons->changeCount() > 0);
    QCOMPARE(stored(QStringLiteral("select ywyname from ywy where ywyid = 'Y01'")), QStringList{QStringLiteral("王五")});

    kit::typeInto(w->DBEdit1, QStringLiteral("Y09"));
    click(w->n_save);
    QVERIFY(!editing(w));
    QCOMPARE(salespersons->changeCount(), 0);
    QCOMPARE(stored(QStringLiteral("select ywyname from ywy where ywyid = 'Y09'")), QStringList{QStringLiteral("冒名")});
}

void TestEditors::refusedDeleteBringsTheRecordBack()
{
    Dialogs::Recorder boxes;
    TFrmywy *w = OpenChildForm(Frmywy, m_kit->area());
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Y01"));
    // The name changes on the server after the window has read it, so the window holds an outdated
    // copy of Y01 when Delete is clicked. The delete is then refused instead of discarding the
    // other client's change.
    m_kit->exec(QStringLiteral("update ywy set ywyname = '王五五' where ywyid = 'Y01'")); // another client
    click(w->n_delete);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Information);
    QCOMPARE(boxes.shown().first().text,
             QStringLiteral("业务员“Y01”已被其他用户修改或删除，没有删除。窗口已重新读取服务器上的记录。"));
    ClientDataSet *salespersons = dm->ClientDataSetywy;
    // The record was removed locally before the refusal came back, so a full count and an empty
    // change log together show that the delete was undone and will not be sent again later.
    QCOMPARE(salespersons->recordCount(), kit::salespersonCodes().size());
    QCOMPARE(salespersons->changeCount(), 0);
    QVERIFY(stored(QStringLiteral("select ywyid from ywy")).contains(QStringLiteral("Y01")));
    QVERIFY(!editing(w));
    // Read again: the record as the other client stored it, current.
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("Y01"));
    QCOMPARE(w->DBEdit2->text(), QStringLiteral("王五五"));
}

void TestEditors::saveOfACustomerChangedElsewhere_data()
{
    QTest::addColumn<QString>("elsewhere"); // what another client did to K01 meanwhile
    QTest::addColumn<QString>("question");  // the first box
    QTest::addColumn<QStringList>("expected"); // K01 after the second save: name, telephone
    // The other client changes the telephone and the operator the name. The expected result
    // "华联超市总店|020-9" holds both, so the second save must not write the old telephone back.
    QTest::newRow("changed") << QStringLiteral("update kh set tel = '020-9' where khid = 'K01'")
                             << QStringLiteral("客户“K01”已被其他用户修改，您的修改没有保存，输入的内容仍然保留。\n"
                                               "是否查看服务器上现在保存的内容？")
                             << QStringList{QStringLiteral("华联超市总店|020-9")};
    // With the row gone, the second save stores the window's content as a new record. Its
    // telephone, 010-1, is the one the window had read before the delete.
    QTest::newRow("deleted") << QStringLiteral("delete from kh where khid = 'K01'")
                             << QStringLiteral("客户“K01”已被其他用户删除，您的修改没有保存，输入的内容仍然保留。\n"
                                               "是否把您输入的内容作为新记录？选“是”，核对后再点“保存”；选“否”，窗口保持不变。")
                             << QStringList{QStringLiteral("华联超市总店|010-1")};
}

void TestEditors::saveOfACustomerChangedElsewhere()
{
    // Not a duplicate code: the window says what happened, shows the stored version on
    // request, and keeps the operator's change on top of it for a save that goes through.
    QFETCH(QString, elsewhere);
    QFETCH(QString, question);
    QFETCH(QStringList, expected);
    Dialogs::Recorder boxes;
    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    click(w->n_edit);
    kit::typeInto(w->DBEdit2, QStringLiteral("华联超市总店"));
    // Runs after the typing and before the save, so the window's copy of K01 is already out of
    // date when it is sent.
    m_kit->exec(elsewhere);
    // The answers are given ahead because the boxes open while the click on Save is still being
    // handled. Two are supplied since a yes to the first question can lead to a second box.
    boxes.answer(true);
    boxes.answer(true);
    click(w->n_save);
    QCOMPARE(boxes.shown().first().kind, Dialogs::Kind::Question);
    QCOMPARE(boxes.shown().first().text, question);
    // Not every row leads to a second box. Where there is one, it must show the telephone stored
    // by the other client, not the one in the window.
    if (boxes.shown().size() > 1)
        QVERIFY(boxes.shown().at(1).text.contains(QStringLiteral("联系电话：020-9")));
    QVERIFY(editing(w));
    QCOMPARE(w->DBEdit2->text(), QStringLiteral("华联超市总店"));
    // The first save ended with the window still editing and the typed name intact; this one has
    // to go through without further typing.
    click(w->n_save);
    QVERIFY(!editing(w));
    // The two fields are joined into one value because stored() returns a single column.
    QCOMPARE(stored(QStringLiteral("select khname || '|' || tel from kh where khid = 'K01'")), expected);
}

void TestEditors::refreshShowsRowsStoredElsewhere()
{
    TFrmkh *w = OpenChildForm(Frmkh, m_kit->area());
    m_kit->exec(QStringLiteral("insert into kh (khid, khname) values ('K10', '新客户')"));
    // The new row is on the server but not yet in the list: the window does not follow the server
    // by itself, and only the click on Refresh brings the row in.
    QCOMPARE(w->DBGrid1->model()->rowCount(), kit::customers().size());
    click(w->n_refresh);
    QCOMPARE(w->DBGrid1->model()->rowCount(), kit::customers().size() + 1);
}

void TestEditors::disabledListIsReadable()
{
    // The lists of the plain editors only show the records: disabled, on clInfoBk,
    // and still readable, the current row included.
    for (TRecordEditor *w : std::initializer_list<TRecordEditor *>{OpenChildForm(Frmkh, m_kit->area()),
                                                                   OpenChildForm(Frmywy, m_kit->area())}) {
        // The window must be on screen before cells are measured and grabbed, since their position
        // depends on the finished layout.
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        // The loop sees both windows through their common base, so the list is looked up by object
        // name; both forms must keep the name DBGrid1.
        DBGrid *list = w->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
        QVERIFY(!list->isEnabled());
        QCOMPARE(list->color(), WindowLook::infoBk());
        // Row 0 is the current record after opening and row 1 an ordinary one, so both ways of
        // drawing are measured. Each list needs at least two seeded records.
        for (int row = 0; row < 2; ++row) {
            // The cell is shrunk by 2 pixels on each side to keep grid lines and frames out of the
            // measurement.
            const QRect cell = list->visualRect(list->model()->index(row, 1)).adjusted(2, 2, -2, -2);
            // The background is sampled from the corner of the cell instead of taken from color(),
            // because the current row may be painted in a different one.
            const QColor behind = list->viewport()->grab(QRect(cell.topLeft(), QSize(1, 1))).toImage().pixelColor(0, 0);
            const double drawn = drawnContrast(list->viewport(), cell, behind);
            QVERIFY2(drawn >= 4.5, qPrintable(QStringLiteral("%1 row %2: %3:1").arg(w->windowTitle()).arg(row).arg(drawn)));
        }
    }
}

MASTERDATA_TEST_MAIN(TestEditors)
#include "tst_editors.moc"
