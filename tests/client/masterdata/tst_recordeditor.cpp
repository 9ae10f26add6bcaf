// The record editor pattern as the customer and salesperson editors show it: the two
// states and their buttons, the toggle, the Enter chain, the frame's life, and the
// plain Delete. Every case runs on both windows.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "Dialogs.h"
#include "MasterDataKit.h"
#include "OpenChildForm.h"
#include "TFrmkh.h"
#include "TFrmywy.h"
#include "Tdm.h"
#include "TestMain.h"
#include "WindowLook.h"

#include <QMdiSubWindow>
#include <QPointer>
#include <QToolButton>

namespace {

// Selects the window, table and key column a data row works on.
enum class Kind { Customer, Salesperson };

// The captions of the enabled bar buttons, left to right.
QString enabledButtons(TRecordEditor *w)
{
    QStringList on;
    for (QToolButton *b : {w->n_insert, w->n_edit, w->n_delete, w->n_cancel, w->n_save, w->n_refresh, w->n_exit})
        if (b->isEnabled())
            on.append(b->text());
    return on.join(u' ');
}

// Browsing and Editing share no button and together name all seven, so a button enabled in the
// wrong state fails the comparison. The texts must follow the order in which enabledButtons walks
// the bar.
const QString Browsing = QStringLiteral("增加 修改 册除 刷新 退出");
const QString Editing = QStringLiteral("放弃 保存");

// Sends a real mouse click, which a disabled button ignores; several cases depend on that.
void click(QToolButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Runs the same steps on the customer and salesperson editors through their common base
// TRecordEditor. Each case opens a window in the kit's area, works its buttons and edits, then
// compares three things: the enabled buttons, the data set's state and the codes really stored in
// the table.
class TestRecordEditor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init() { m_kit->reseed(); }
    void cleanup() { m_kit->closeAllWindows(); }

    void insertThenCancel_data() { kinds(); }
    void insertThenCancel();
    void saveDisablesSave_data() { kinds(); }
    void saveDisablesSave();
    void exitDisabledWhileEditingAndCloseBoxDiscards_data() { kinds(); }
    void exitDisabledWhileEditingAndCloseBoxDiscards();
    void failedSaveKeepsEditing_data();
    void failedSaveKeepsEditing();
    void enterMovesAlongTheChain_data();
    void enterMovesAlongTheChain();
    void deleteRemovesCurrentWithoutAsking_data() { kinds(); }
    void deleteRemovesCurrentWithoutAsking();
    void emptyTableEditAndDeleteStayBrowsing_data() { kinds(); }
    void emptyTableEditAndDeleteStayBrowsing();
    void reopeningGivesOneFreshWindow_data() { kinds(); }
    void reopeningGivesOneFreshWindow();
    void activationMaximises();

private:
    // Supplies the data rows for the cases that treat both windows alike; each row runs the whole
    // case once.
    void kinds()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("customers") << Kind::Customer;
        QTest::newRow("salespersons") << Kind::Salesperson;
    }
    // Opens through the window's global pointer, Frmkh or Frmywy. If that window is already open,
    // the same one comes back.
    TRecordEditor *open(Kind kind)
    {
        if (kind == Kind::Customer)
            return OpenChildForm(Frmkh, m_kit->area());
        return OpenChildForm(Frmywy, m_kit->area());
    }
    static QString table(Kind kind) { return kind == Kind::Customer ? QStringLiteral("kh") : QStringLiteral("ywy"); }
    static QString key(Kind kind) { return kind == Kind::Customer ? QStringLiteral("khid") : QStringLiteral("ywyid"); }
    // Asks the database rather than the editor's data set, so a record that is only typed in but
    // not saved does not count.
    QStringList storedCodes(Kind kind)
    {
        return m_kit->column(QStringLiteral("select %1 from %2 order by %1").arg(key(kind), table(kind)));
    }
    static void typeInto(DBEdit *edit, const QString &text) { kit::typeInto(edit, text); }
    // The toggled edits show the state by colour as well as by being enabled, so both are checked.
    // A failure in here returns only from this helper; the case is marked failed but runs on.
    static void verifyEdits(TRecordEditor *w, bool editing)
    {
        for (DBEdit *edit : w->toggledEdits()) {
            QCOMPARE(edit->isEnabled(), editing);
            QCOMPARE(edit->color(), editing ? WindowLook::windowColor() : WindowLook::infoBk());
        }
    }

    std::unique_ptr<kit::MasterDataKit> m_kit;
};

void TestRecordEditor::insertThenCancel()
{
    QFETCH(Kind, kind);
    // Records the message boxes shown during the case, so the test can check that there were none
    // or which ones came.
    Dialogs::Recorder boxes;
    TRecordEditor *w = open(kind);
    ClientDataSet *ds = w->editedDataSet();
    const int before = ds->recordCount();
    QCOMPARE(enabledButtons(w), Browsing);
    verifyEdits(w, false);

    click(w->n_insert);
    QCOMPARE(enabledButtons(w), Editing);
    verifyEdits(w, true);
    QCOMPARE(w->focusWidget(), w->enterChain().first());
    QCOMPARE(ds->state(), DataSetState::Insert);
    // The visible rows include the new, unposted record, so there is one more than before.
    QCOMPARE(ds->visibleRowCount(), before + 1);
    // Something must be typed, or the cancel below would have nothing to discard.
    typeInto(w->enterChain().first(), QStringLiteral("NEW1"));

    click(w->n_cancel);
    QCOMPARE(enabledButtons(w), Browsing);
    verifyEdits(w, false);
    QCOMPARE(ds->state(), DataSetState::Browse);
    QCOMPARE(ds->visibleRowCount(), before);
    QVERIFY(!storedCodes(kind).contains(QStringLiteral("NEW1")));
    QVERIFY(boxes.shown().isEmpty());
}

void TestRecordEditor::saveDisablesSave()
{
    QFETCH(Kind, kind);
    Dialogs::Recorder boxes;
    TRecordEditor *w = open(kind);
    click(w->n_insert);
    // The chain starts with the code and goes on with the name; the code is the field a save
    // cannot do without.
    typeInto(w->enterChain().at(0), QStringLiteral("NEW2"));
    typeInto(w->enterChain().at(1), QStringLiteral("新记录"));
    click(w->n_save);

    QCOMPARE(enabledButtons(w), Browsing);
    verifyEdits(w, false);
    QVERIFY(!w->n_save->isEnabled());
    QVERIFY(storedCodes(kind).contains(QStringLiteral("NEW2")));
    // No change is left waiting in the data set: the save carried the record through to the
    // database.
    QCOMPARE(w->editedDataSet()->changeCount(), 0);
    const int stored = storedCodes(kind).size();
    click(w->n_save); // disabled: nothing happens
    QCOMPARE(storedCodes(kind).size(), stored);
    QCOMPARE(enabledButtons(w), Browsing);
    QVERIFY(boxes.shown().isEmpty());
}

void TestRecordEditor::exitDisabledWhileEditingAndCloseBoxDiscards()
{
    QFETCH(Kind, kind);
    // A QPointer turns null when the window is destroyed, which is how the checks below see that
    // it is gone.
    QPointer<TRecordEditor> w = open(kind);
    ClientDataSet *ds = w->editedDataSet();
    click(w->n_insert);
    typeInto(w->enterChain().at(0), QStringLiteral("NEW3"));
    QVERIFY(!w->n_exit->isEnabled());
    click(w->n_exit);
    QVERIFY(w);
    QVERIFY(w->isEditing());

    QPointer<QMdiSubWindow> frame = w->mdiFrame();
    QVERIFY(frame);
    frame->close(); // the window's own close box
    // Deferred deletion waits for an event loop, and none is running here, so the pending
    // deletions are carried out by hand. Without this the window and frame would still exist at
    // the next checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!w);
    QVERIFY(!frame);
    // The data set outlives the window and must be closed with it, or the next window would meet
    // the unfinished insert.
    QVERIFY(!ds->active());
    QVERIFY(!storedCodes(kind).contains(QStringLiteral("NEW3")));
    // The global pointer has to be cleared, since the next opening uses it to tell whether a
    // window exists. The casts give both branches one type.
    QCOMPARE(kind == Kind::Customer ? static_cast<QWidget *>(Frmkh) : static_cast<QWidget *>(Frmywy), nullptr);
}

// Both windows refuse the same empty code but answer differently: the customer editor with a plain
// question, the salesperson editor with an error report.
void TestRecordEditor::failedSaveKeepsEditing_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Dialogs::Kind>("boxKind");
    QTest::addColumn<QString>("text");
    // An empty code cannot be posted: the key is required.
    QTest::newRow("customers ask about the code") << Kind::Customer << Dialogs::Kind::Plain
                                                  << QStringLiteral("客户编号有无重复？");
    QTest::newRow("salespersons report the error") << Kind::Salesperson << Dialogs::Kind::ErrorReport
                                                   << QStringLiteral("业务员编号不能为空");
}

void TestRecordEditor::failedSaveKeepsEditing()
{
    QFETCH(Kind, kind);
    QFETCH(Dialogs::Kind, boxKind);
    QFETCH(QString, text);
    Dialogs::Recorder boxes;
    TRecordEditor *w = open(kind);
    click(w->n_insert);
    // Only the name is filled in, so posting fails on the missing key.
    typeInto(w->enterChain().at(1), QStringLiteral("无编号"));
    click(w->n_save);

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().first().kind, boxKind);
    QCOMPARE(boxes.shown().first().text, text);
    // A failed save must not toggle the window back; the typed record would otherwise be out of
    // reach.
    QCOMPARE(enabledButtons(w), Editing);
    verifyEdits(w, true);
    QCOMPARE(w->editedDataSet()->state(), DataSetState::Insert);

    // The operator supplies the code and saves again.
    typeInto(w->enterChain().at(0), QStringLiteral("NEW4"));
    // Only the code was added since the failed attempt, so this also shows that the refused record
    // can still be saved.
    click(w->n_save);
    QCOMPARE(enabledButtons(w), Browsing);
    QVERIFY(storedCodes(kind).contains(QStringLiteral("NEW4")));
}

void TestRecordEditor::enterMovesAlongTheChain_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    // Each edit leads to the next and the last stays where it is: from 0 to 1, but from 5 to 5.
    for (int i = 0; i < 6; ++i)
        QTest::addRow("customers DBEdit%d", i + 1) << Kind::Customer << i << (i < 5 ? i + 1 : i);
    for (int i = 0; i < 4; ++i)
        QTest::addRow("salespersons DBEdit%d", i + 1) << Kind::Salesperson << i << (i < 3 ? i + 1 : i);
}

void TestRecordEditor::enterMovesAlongTheChain()
{
    QFETCH(Kind, kind);
    QFETCH(int, from);
    QFETCH(int, to);
    TRecordEditor *w = open(kind);
    // The edits are disabled while browsing and could not take the focus, so editing has to start
    // first.
    click(w->n_edit);
    const QList<DBEdit *> chain = w->enterChain();
    QCOMPARE(chain.size(), kind == Kind::Customer ? 6 : 4);
    // Ties positions to names: index 0 is DBEdit1, as the row titles count them.
    for (int i = 0; i < chain.size(); ++i)
        QCOMPARE(chain.at(i)->objectName(), QStringLiteral("DBEdit%1").arg(i + 1));
    chain.at(from)->setFocus();
    QTest::keyClick(chain.at(from), Qt::Key_Return);
    QCOMPARE(w->focusWidget(), chain.at(to));
    QCOMPARE(enabledButtons(w), Editing); // Enter neither saves nor leaves the record
}

void TestRecordEditor::deleteRemovesCurrentWithoutAsking()
{
    QFETCH(Kind, kind);
    Dialogs::Recorder boxes;
    TRecordEditor *w = open(kind);
    ClientDataSet *ds = w->editedDataSet();
    // The window opens on a current record; its code is noted before the delete moves the cursor
    // on.
    const QString first = ds->fieldByName(key(kind))->asString();
    const int before = ds->recordCount();
    click(w->n_delete);

    QVERIFY(boxes.shown().isEmpty());
    QVERIFY(!storedCodes(kind).contains(first));
    QCOMPARE(storedCodes(kind).size(), before - 1);
    QCOMPARE(ds->recordCount(), before - 1);
    // The deletion has reached the database already; no separate save is needed.
    QCOMPARE(ds->changeCount(), 0);
    QCOMPARE(enabledButtons(w), Browsing);
}

void TestRecordEditor::emptyTableEditAndDeleteStayBrowsing()
{
    QFETCH(Kind, kind);
    // Emptied before the window opens, so its data set starts with no record at all.
    m_kit->exec(QStringLiteral("delete from %1").arg(table(kind)));
    Dialogs::Recorder boxes;
    TRecordEditor *w = open(kind);
    QCOMPARE(w->editedDataSet()->recordCount(), 0);

    click(w->n_edit);
    QCOMPARE(enabledButtons(w), Browsing);
    click(w->n_delete);
    QCOMPARE(enabledButtons(w), Browsing);
    verifyEdits(w, false);
    // One box for each refused click, in the order of the clicks.
    QCOMPARE(boxes.shown().size(), 2);
    QCOMPARE(boxes.shown().at(0).text, QStringLiteral("没有记录不能编辑"));
    QCOMPARE(boxes.shown().at(1).text, QStringLiteral("没有记录可删除"));
    QCOMPARE(boxes.shown().at(1).caption, QStringLiteral("Varnex系统"));

    click(w->n_insert); // the table can still be filled
    QCOMPARE(enabledButtons(w), Editing);
}

void TestRecordEditor::reopeningGivesOneFreshWindow()
{
    QFETCH(Kind, kind);
    QPointer<TRecordEditor> first = open(kind);
    // A second opening must return the existing window, not build another on the same data set.
    QCOMPARE(open(kind), first.data()); // at most one per class
    QCOMPARE(m_kit->area()->subWindowList().size(), 1);
    click(first->n_insert);
    // Closed in the middle of an insert, to see whether any of it survives into the next window.
    first->closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    QPointer<TRecordEditor> second = open(kind);
    QCOMPARE(enabledButtons(second), Browsing);
    verifyEdits(second, false);
    // The set was reopened for the new window: neither the Insert state nor the unsaved record
    // came along.
    QCOMPARE(second->editedDataSet()->state(), DataSetState::Browse);
    QCOMPARE(second->editedDataSet()->recordCount(), storedCodes(kind).size());

    // The exit button works while browsing and must end the window as fully as the close above:
    // frame removed, object deleted.
    click(second->n_exit);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(m_kit->area()->subWindowList().isEmpty());
    QVERIFY(!second);
}

void TestRecordEditor::activationMaximises()
{
    TRecordEditor *customers = open(Kind::Customer);
    QVERIFY(customers->mdiFrame()->isMaximized());
    TRecordEditor *salespersons = open(Kind::Salesperson);
    QVERIFY(salespersons->mdiFrame()->isMaximized());
    // With no maximised window left, the area itself maximises nothing on activation.
    salespersons->mdiFrame()->showNormal();
    customers->mdiFrame()->showNormal();
    QVERIFY(!customers->mdiFrame()->isMaximized());
    // The salesperson window was opened last, so this moves the activation to the customer window.
    // Both frames are at normal size by now, so the maximising checked below can only come from
    // the editor reacting to its activation.
    m_kit->area()->setActiveSubWindow(customers->mdiFrame());
    QCOMPARE(m_kit->area()->activeSubWindow(), customers->mdiFrame());
    QVERIFY(customers->mdiFrame()->isMaximized());
}

MASTERDATA_TEST_MAIN(TestRecordEditor)
#include "tst_recordeditor.moc"
