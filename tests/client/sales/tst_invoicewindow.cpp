// The sales invoice window offscreen against a real server: its layout, the states
// and what each control does in them, every message it shows, and the cases where
// an invoice could be lost or stored wrongly.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DrawnContrast.h"
#include "Dialogs.h"
#include "Field.h"
#include "GridExport.h"
#include "GridReportMenu.h"
#include "InvoiceKit.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "ReportingApplication.h"
#include "TFrmkh.h"
#include "TFrmkp.h"
#include "TMainForm.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"
#include "WindowLook.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace invoicekit;
using Kind = Dialogs::Kind;
using Mode = EditorState::Mode;
// Drives the sales invoice window with clicks and keystrokes, then compares four things: the
// window's controls, the client data sets behind it, the dialogs recorded, and the rows the server
// has stored. The table-driven tests feed short scripts of commands to step(), which finds buttons
// by caption and edits by object name. Modal look-ups are handled by a callback queued before the
// click that opens them. The tests share one kit, reseeded before each, and Qt Test runs them in
// the order declared, so the one that stops the server has to stay at the end.
Q_DECLARE_METATYPE(Dialogs::Kind)
Q_DECLARE_METATYPE(EditorState::Mode)

namespace {

// A disabled button ignores the mouse event, so this does nothing on one; step() goes round that
// where a script needs the command anyway.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

void pressEnter(QWidget *widget)
{
    QTest::keyClick(widget, Qt::Key_Return);
}

QString fieldText(const char *field)
{
    return dm->ClientDataSetxsdtb->fieldByName(QString::fromLatin1(field))->asString();
}

// Reads the record the line set stands on, so the caller has to know which line is current.
QString lineText(const char *field)
{
    return dm->ClientDataSetxsdzb->fieldByName(QString::fromLatin1(field))->asString();
}

// Runs `drive` on the goods look-up once "增行" has shown it; never hangs.
void whenGoodsLookupShows(const std::function<void(TfrmClbm_Fzlr *)> &drive)
{
    // Call this before the click that opens the look-up: the click blocks while the dialog is
    // modal, and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [drive] {
        auto *dialog = qobject_cast<TfrmClbm_Fzlr *>(QApplication::activeModalWidget());
        // Falls back to a visible look-up among the top-level windows when it is not the active
        // modal widget.
        if (!dialog) {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TfrmClbm_Fzlr *>(w); d && d->isVisible())
                    dialog = d;
        }
        // A failure here leaves only this callback; the test is marked failed but its function
        // carries on.
        QVERIFY(dialog);
        drive(dialog);
        // If `drive` left the dialog open, the click that opened it would never return.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Rows count from 0, so row 3 is the fourth article, G04. The click goes to the viewport, where an
// item view takes its mouse events; a Control modifier adds the row to the selection instead of
// replacing it.
void clickGoodsRow(DBGrid *grid, int row, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                      grid->visualRect(grid->model()->index(row, 1)).center());
}

} // namespace

// The fixture keeps one kit for the whole run, while the recorder is new for each test, so counts
// of shown messages start at zero every time.
class TestInvoiceWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<InvoiceKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init()
    {
        m_kit->reseed();
        m_dialogs = std::make_unique<Dialogs::Recorder>();
    }
    void cleanup()
    {
        // Closing comes first, so that whatever the windows still report reaches the recorder.
        m_kit->closeWindows();
        m_dialogs.reset();
    }

    void laidOutForTheOperator();
    void controlsPerState_data();
    void controlsPerState();
    void messages_data();
    void messages();
    void newInvoiceCarriesOperatorAndToday();
    void codesConfirmedWithEnterFillTheNames();
    void codesTypedWithoutEnterAreCheckedAtTheServer();
    void lookupsPutTheCodeAndLeaveTheName();
    void auditedInvoiceCanBeDeletedWithItsLines();
    void refusedSaveStaysEditingUntilCancelled();
    void closeBoxWhileEditingLosesTheInvoiceWithoutAsking();
    void pickedGoodsAddLinesAndStoredOnesAreAnnounced();
    void cancelledGoodsLookupAddsNothing();
    void lineAddedBeforeTheNumberIsSavedUnderIt();
    void enterInTheGrid_data();
    void enterInTheGrid();
    void cellStillBeingTypedIsSaved();
    void refusedCellEntry_data();
    void refusedCellEntry();
    void disabledTextIsReadable();
    void customerEditorOpenAlongsideKeepsItsList();
    // Last: it stops the server.
    void lineGridExportsTheInvoiceOnShow();
    // Stops the server: the last test.
    void serverGoneMidSaveIsReportedAndTheInvoiceKept();

private:
    TFrmkp *openWindow()
    {
        TFrmkp *w = OpenChildForm(Frmkp, MainForm);
        // Lets events queued by the opening run before the test looks at the window.
        QTest::qWait(0);
        return w;
    }
    // Runs one step of a script: a button caption, "type <edit> <text>", "enter <edit>",
    // "goto <number>", "next" (the navigator), "sql <statement>", "yes"/"no" (answer to
    // the next confirmation).
    void step(TFrmkp *w, const QString &command);
    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<Dialogs::Recorder> m_dialogs;
};

// A failed check returns from this method only, so callers test currentTestFailed() after each
// step and stop there.
void TestInvoiceWindow::step(TFrmkp *w, const QString &command)
{
    // "type DBEdit4 新名称" splits into the verb "type" and the rest "DBEdit4 新名称"; the text typed is
    // everything after the second space and may contain spaces itself.
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString rest = command.section(QLatin1Char(' '), 1);
    if (verb == "type" || verb == "enter") {
        auto *edit = w->findChild<DBEdit *>(rest.section(QLatin1Char(' '), 0, 0));
        QVERIFY2(edit, qPrintable(command));
        if (verb == "type")
            typeInto(edit, rest.section(QLatin1Char(' '), 1));
        else
            pressEnter(edit);
    } else if (verb == "goto") {
        QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), rest));
    } else if (verb == "next") {
        click(w->DBNavigator1->button(DBNavigator::Next));
    } else if (verb == "sql") {
        // Goes straight to the stored data, past the window's data sets, as another user's change
        // would; the window learns of it on a refresh or a save.
        m_kit->exec(rest);
    } else if (verb == "yes" || verb == "no") {
        // The answer is laid ready in advance, so "yes" or "no" has to stand before the command
        // that asks.
        m_dialogs->answer(verb == "yes");
    } else {
        const auto buttons = w->findChildren<QToolButton *>();
        // Anything that is not a verb is taken as a whole button caption; a misspelt command
        // therefore fails here with its own text.
        auto it = std::find_if(buttons.begin(), buttons.end(), [&](QToolButton *b) { return b->text() == command; });
        QVERIFY2(it != buttons.end(), qPrintable(command));
        // A click on a disabled button would be lost, so its handler is called by name instead:
        // the object name followed by "Click". The call fails the check if the window has no such
        // slot. "增行 while browsing" depends on this.
        if ((*it)->isEnabled())
            click(*it);
        else // what the command does when it is reached all the same
            QVERIFY(QMetaObject::invokeMethod(w, qPrintable((*it)->objectName() + QStringLiteral("Click"))));
    }
}

// What an operator sees: every control whole (inside its parent, none over another),
// in reading order, with its caption; not where each one stands to the pixel.
void TestInvoiceWindow::laidOutForTheOperator()
{
    // The main window as an operator has it: maximised on a screen of 1024 × 768, so
    // the maximised invoice window is wide enough for the whole command bar.
    MainForm->resize(1024, 768);
    TFrmkp *w = openWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("销售开票"));
    QCOMPARE(w->mdiFrame()->windowTitle(), QStringLiteral("销售开票"));
    // A widget's geometry is in its parent's coordinates, so it is held against the parent's own
    // rectangle.
    const auto whole = [](QWidget *control) {
        return control->isVisible() && control->parentWidget()->rect().contains(control->geometry());
    };

    // The command bar: every button on one row, whole, its caption readable, none over
    // the next; the invoice's commands left to right in this order, whatever follows.
    QList<QToolButton *> bar;
    // Children come in the order they were created, not the order seen, so the visible ones are
    // sorted by their left edge before neighbours are compared.
    for (QToolButton *button : w->Panel1->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (button->isVisible())
            bar.append(button);
    std::sort(bar.begin(), bar.end(), [](QToolButton *a, QToolButton *b) { return a->x() < b->x(); });
    for (int i = 0; i < bar.size(); ++i) {
        QVERIFY2(whole(bar[i]), qPrintable(bar[i]->text()));
        // Measured in the button's own font against the room inside its frame, so a caption that
        // would be cut off fails.
        QVERIFY2(bar[i]->fontMetrics().horizontalAdvance(bar[i]->text()) <= bar[i]->contentsRect().width(),
                 qPrintable(bar[i]->text()));
        if (i > 0) {
            QCOMPARE(bar[i]->y(), bar[i - 1]->y());
            // QRect::right() is x + width - 1: a button at 0 with a width of 40 ends at 39, and
            // the next may start at 40. Touching is allowed, overlapping is not.
            QVERIFY2(bar[i]->x() > bar[i - 1]->geometry().right(), qPrintable(bar[i]->text()));
        }
    }
    const QList<QToolButton *> commands{w->n_insert,    w->n_edit,      w->n_delete, w->n_cancel,
                                        w->n_save,      w->n_print,     w->n_refresh, w->n_insertone,
                                        w->n_deleteone, w->n_exit,      w->n_audit,  w->n_unaudit};
    QStringList captions;
    for (QToolButton *button : commands) {
        // Checked before the order below, because indexOf() gives -1 for a missing button and
        // would blur what went wrong.
        QVERIFY2(bar.contains(button), qPrintable(button->objectName()));
        captions.append(button->text());
    }
    // The scripts of controlsPerState() and messages() find buttons by these exact captions, so a
    // changed caption has to be changed there too.
    QCOMPARE(captions,
             (QStringList{"增加", "修改", "册除", "放弃", "保存", "打印", "刷新", "增行", "删行", "退出", "审核", "弃审"}));
    // Compares positions in the bar rather than demanding neighbours, so other buttons may stand
    // between or after these.
    for (int i = 1; i < commands.size(); ++i)
        QVERIFY2(bar.indexOf(commands[i]) > bar.indexOf(commands[i - 1]), qPrintable(captions[i]));

    // The bands from the top: the command bar, the header, the lines, the totals band,
    // none over another.
    const QList<QWidget *> bands{w->Panel1, w->Panel5, w->Panel4, w->Panel2, w->Panel3};
    for (int i = 0; i < bands.size(); ++i) {
        QVERIFY2(whole(bands[i]), qPrintable(bands[i]->objectName()));
        if (i > 0)
            QVERIFY2(bands[i]->y() > bands[i - 1]->geometry().bottom(), qPrintable(bands[i]->objectName()));
    }
    QCOMPARE(w->Label7->text(), QStringLiteral("客户与业务员编号：1，直接录入编号再点回车。2，双击编号输入框。"));
    QCOMPARE(w->Label8->text(), QStringLiteral("对于销售存货的输入：只要点击增行，则自动弹出代码参照框。"));
    QCOMPARE(w->DBNavigator1->visibleButtons(),
             DBNavigator::Buttons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last));

    // The header edits (the last row in the bottom band), two to a row, each with its
    // caption on its left, whole and wide enough for what it shows.
    const auto placed = [w](QWidget *control) { return QRect(control->mapTo(w, QPoint(0, 0)), control->size()); };
    // Listed in reading order: an even index is the left edit of a row, an odd one the right. The
    // checks below rely on that.
    const QList<QPair<DBEdit *, QString>> header{
        {w->DBEdit1, "销售发票号："}, {w->DBEdit2, "开票日期："},   {w->DBEdit3, "客户编号："}, {w->DBEdit4, "客户名称："},
        {w->DBEdit5, "业务员编号："}, {w->DBEdit6, "业务员名称："}, {w->DBEdit7, "制单人："},   {w->DBEdit8, "审核人："}};
    QList<QRect> taken;
    for (int i = 0; i < header.size(); ++i) {
        DBEdit *edit = header[i].first;
        QCOMPARE(edit->accessibleName(), header[i].second);
        QLabel *label = nullptr;
        // The caption is found through its buddy link, so the test also fails when a label is no
        // longer tied to its edit.
        for (QLabel *candidate : w->findChildren<QLabel *>())
            if (candidate->buddy() == edit)
                label = candidate;
        QVERIFY2(label && label->text() == header[i].second, qPrintable(header[i].second));
        QVERIFY2(whole(edit) && whole(label), qPrintable(header[i].second));
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                 qPrintable(header[i].second));
        const QRect editRect = placed(edit);
        const QRect labelRect = placed(label);
        // The label has to end before the edit begins, and its middle has to lie within the edit's
        // height; equal tops are not asked for.
        QVERIFY2(labelRect.right() < editRect.x() && labelRect.center().y() >= editRect.y()
                     && labelRect.center().y() <= editRect.bottom(),
                 qPrintable(header[i].second));
        QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->text()) <= edit->contentsRect().width(),
                 qPrintable(edit->text()));
        // Holds this pair against the edits and labels already placed; both rectangles join the
        // list only afterwards, so they are not compared with themselves.
        for (const QRect &other : std::as_const(taken))
            QVERIFY2(!other.intersects(editRect) && !other.intersects(labelRect), qPrintable(header[i].second));
        taken << editRect << labelRect;
        if (i % 2 == 1) { // the right one of a row
            // Index 3 is compared with index 2, its neighbour on the left: same top, and its
            // caption starts after that edit ends.
            QCOMPARE(editRect.y(), placed(header[i - 1].first).y());
            QVERIFY(labelRect.x() > placed(header[i - 1].first).right());
        } else if (i > 0) {
            // A left edit is compared with the left edit of the row above, two places back: index
            // 4 with index 2.
            QVERIFY(editRect.y() > placed(header[i - 2].first).bottom());
        }
    }
    QCOMPARE(w->DBEdit1->text(), kOpenInvoice);
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("华联超市"));

    // The lines: every column title readable in full.
    QStringList titles;
    for (const DBGridColumn &c : w->DBGrid1->columns())
        titles.append(c.title);
    QCOMPARE(titles, (QStringList{"存货编号", "存货名称", "规格型号", "计量单位", "数量", "单价", "金额"}));
    QHeaderView *heading = w->DBGrid1->horizontalHeader();
    // Strictly less, so a title that exactly fills its section already fails.
    for (int i = 0; i < titles.size(); ++i)
        QVERIFY2(heading->fontMetrics().horizontalAdvance(titles[i]) < heading->sectionSize(i), qPrintable(titles[i]));
    QCOMPARE(w->DBGrid1->model()->rowCount(), 2);
}

void TestInvoiceWindow::controlsPerState_data()
{
    // Each script runs through step(); `expected` is the mode the window is left in after the last
    // command.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<Mode>("expected");
    QTest::newRow("opened") << QStringList{} << Mode::Browse;
    QTest::newRow("增加") << QStringList{"增加"} << Mode::Insert;
    QTest::newRow("修改") << QStringList{"修改"} << Mode::Edit;
    QTest::newRow("增加 放弃") << QStringList{"增加", "放弃"} << Mode::Browse;
    QTest::newRow("修改 放弃") << QStringList{"修改", "放弃"} << Mode::Browse;
    QTest::newRow("增加 保存") << QStringList{"增加", "type DBEdit1 XS500", "保存"} << Mode::Browse;
    QTest::newRow("修改 保存") << QStringList{"修改", "type DBEdit4 新名称", "保存"} << Mode::Browse;
    // XS002 is already stored, so the save is refused and the window stays in Insert with the new
    // invoice.
    QTest::newRow("增加 保存 taken number") << QStringList{"增加", "type DBEdit1 XS002", "保存"} << Mode::Insert;
    // XS002 is audited: the edit is refused and the window never leaves Browse.
    QTest::newRow("修改 audited") << QStringList{"goto XS002", "修改"} << Mode::Browse;
    // Going through both modes and back shows that giving up an edit leaves nothing behind that
    // blocks the next one.
    QTest::newRow("twice round") << QStringList{"增加", "放弃", "修改", "放弃", "增加"} << Mode::Insert;
}

void TestInvoiceWindow::controlsPerState()
{
    QFETCH(QStringList, script);
    QFETCH(Mode, expected);
    TFrmkp *w = openWindow();
    for (const QString &command : script) {
        step(w, command);
        // Without this the remaining commands would run on a window in an unexpected state and
        // hide the first failure.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(w->editorMode(), expected);

    const bool editing = expected != Mode::Browse;
    const QColor editColour = editing ? WindowLook::windowColor() : WindowLook::infoBk();
    // The number can be typed only on a new invoice. In Edit the box is disabled yet wears the
    // editing colour, so its colour follows the mode, not whether it is enabled.
    QCOMPARE(w->DBEdit1->isEnabled(), expected == Mode::Insert);
    QCOMPARE(w->DBEdit1->color(), editColour);
    for (DBEdit *edit : {w->DBEdit2, w->DBEdit3, w->DBEdit4, w->DBEdit5, w->DBEdit6}) {
        QCOMPARE(edit->isEnabled(), editing);
        QCOMPARE(edit->color(), editColour);
    }
    QVERIFY(w->DBGrid1->isEnabled());
    // The grid stays enabled while browsing and is merely read-only; disabling it would fail the
    // line above.
    QCOMPARE(w->DBGrid1->readOnly(), !editing);
    QCOMPARE(w->DBGrid1->color(), editColour);
    // These eight and the four below are opposites: no button of either group is enabled both
    // while browsing and while editing.
    for (QToolButton *b : {w->n_insert, w->n_edit, w->n_delete, w->n_print, w->n_refresh, w->n_exit, w->n_audit,
                           w->n_unaudit})
        QVERIFY2(b->isEnabled() == !editing, qPrintable(b->text()));
    for (QToolButton *b : {w->n_cancel, w->n_save, w->n_insertone, w->n_deleteone})
        QVERIFY2(b->isEnabled() == editing, qPrintable(b->text()));
    // The same in every state.
    for (DBEdit *edit : {w->DBEdit7, w->DBEdit8}) {
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->color(), WindowLook::infoBk());
    }
    QVERIFY(w->DBEdit7->isReadOnly());
    // Enabled while editing too. Moving on is then refused with a message, which the row
    // "navigator while editing" checks.
    QVERIFY(w->DBNavigator1->isEnabled());
    // Browsing means nothing is pending: what the window shows is what is stored.
    if (!editing)
        QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
}

void TestInvoiceWindow::messages_data()
{
    QTest::addColumn<QStringList>("script");
    // Kind can be a column, and be fetched again, because it is declared as a metatype at the top.
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const QString varnex = QStringLiteral("Varnex系统");
    // The rows go directly from the stored data, so "刷新" has to follow before the window knows
    // that it is empty.
    const QStringList emptySet{"sql delete from xsdzb", "sql delete from xsdtb", "刷新"};
    QTest::newRow("修改 without headers") << emptySet + QStringList{"修改"} << Kind::Information << varnex
                                          << "没有记录不能编辑";
    // This box is expected with an empty caption, unlike the other information boxes here.
    QTest::newRow("修改 audited") << QStringList{"goto XS002", "修改"} << Kind::Information << QString()
                                  << "此单据已审核，不能编辑";
    QTest::newRow("审核 without headers") << emptySet + QStringList{"审核"} << Kind::Information << varnex
                                          << "没有记录可审核";
    QTest::newRow("册除 without headers") << emptySet + QStringList{"册除"} << Kind::Information << varnex
                                          << "没有记录可删除";
    // "no" comes first because the question is asked, and answered, inside the click on "册除".
    QTest::newRow("册除 asks") << QStringList{"no", "册除"} << Kind::Question << varnex << "请确认是否要删除";
    QTest::newRow("保存 taken number") << QStringList{"增加", "type DBEdit1 XS001", "保存"} << Kind::Information
                                       << varnex << "销售发票号重复";
    // The stored row changes between "修改" and "保存", so the save meets a row that differs from the
    // one the window read.
    QTest::newRow("保存 refused") << QStringList{"修改", "type DBEdit4 新名称",
                                                "sql update xsdtb set shrname='李四' where xsdid='XS001'", "保存"}
                                  << Kind::Question << varnex
                                  << "销售单“XS001”已被其他用户修改，您的修改没有保存，输入的内容仍然保留。\n"
                                     "是否查看服务器上现在保存的内容？";
    // The code is checked on Enter; typing alone raises nothing until the save.
    QTest::newRow("unknown customer") << QStringList{"增加", "type DBEdit3 K9", "enter DBEdit3"} << Kind::Error
                                      << "Error" << "你输入的客户代码不正确";
    // K01 is a customer's code. That it is refused here shows the look-up goes to the salespeople.
    QTest::newRow("unknown salesperson") << QStringList{"修改", "type DBEdit5 K01", "enter DBEdit5"} << Kind::Error
                                         << "Error" << "你输入的业务员代码不正确";
    // The button is disabled while browsing, so step() calls its handler directly to reach this
    // refusal.
    QTest::newRow("增行 while browsing") << QStringList{"增行"} << Kind::Information << varnex
                                         << "请在添加或编辑状态下添加物资";
    // A new invoice starts without lines, so the refusal comes before any question about deleting.
    QTest::newRow("删行 without lines") << QStringList{"增加", "删行"} << Kind::Information << varnex
                                        << "没有记录可删除";
    QTest::newRow("删行 asks") << QStringList{"修改", "no", "删行"} << Kind::Question << varnex << "请确认是否要删除";
    QTest::newRow("navigator while editing") << QStringList{"修改", "next"} << Kind::Information << varnex
                                             << "请先保存或放弃正在编辑的单据，再翻看其他单据";
}

void TestInvoiceWindow::messages()
{
    QFETCH(QStringList, script);
    QFETCH(Kind, kind);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    TFrmkp *w = openWindow();
    for (const QString &command : script) {
        step(w, command);
        if (QTest::currentTestFailed())
            return;
    }
    // Exactly one box for the whole script: the steps leading up to it have to be silent as well.
    QCOMPARE(m_dialogs->shown().size(), 1);
    const Dialogs::Shown &box = m_dialogs->shown().first();
    QCOMPARE(box.kind, kind);
    QCOMPARE(box.caption, caption);
    QCOMPARE(box.text, text);
    // A refusal or a "No" changes nothing stored.
    if (!script.contains("sql delete from xsdtb")) {
        // Columns are joined by "|". The outside update in "保存 refused" touches shrname, which is
        // not selected, so that script expects the same rows.
        QCOMPARE(m_kit->rows("select xsdid, khname from xsdtb order by xsdid"),
                 (QStringList{"XS001|华联超市", "XS002|物美"}));
        // Two lines on XS001 and one on XS002.
        QCOMPARE(m_kit->rows("select count(*) from xsdzb"), QStringList{"3"});
    }
}

void TestInvoiceWindow::newInvoiceCarriesOperatorAndToday()
{
    TFrmkp *w = openWindow();
    click(w->n_insert);
    QCOMPARE(w->DBEdit7->text(), ServerThread::kOperator);
    QCOMPARE(w->DBEdit2->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(w->DBEdit1->text(), QString());
    // The grid follows the new header, which has no lines yet, rather than keeping those of the
    // invoice shown before.
    QCOMPARE(w->DBGrid1->model()->rowCount(), 0);
    QVERIFY(w->DBEdit1->hasFocus());
    // Placed before the header that was current.
    QCOMPARE(dm->ClientDataSetxsdtb->recNo(), 1);
    // Enter walks number → date → customer code.
    pressEnter(w->DBEdit1);
    QVERIFY(w->DBEdit2->hasFocus());
    pressEnter(w->DBEdit2);
    QVERIFY(w->DBEdit3->hasFocus());
}

void TestInvoiceWindow::codesConfirmedWithEnterFillTheNames()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    // No customer has this code, so Enter raises an error; the recorder takes the message and the
    // test goes on.
    typeInto(w->DBEdit3, QStringLiteral("K9"));
    pressEnter(w->DBEdit3);
    // A wrong code is cleared; the name stays as it was.
    QCOMPARE(w->DBEdit3->text(), QString());
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("华联超市"));
    QVERIFY(w->DBEdit3->hasFocus());
    typeInto(w->DBEdit3, QStringLiteral("K02"));
    pressEnter(w->DBEdit3);
    // A known code fills in the name beside it, and the focus moves on to the salesperson's code.
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("物美"));
    QVERIFY(w->DBEdit5->hasFocus());
    typeInto(w->DBEdit5, QStringLiteral("Y02"));
    pressEnter(w->DBEdit5);
    QCOMPARE(w->DBEdit6->text(), QStringLiteral("赵六"));
    // The salesperson's code is the last header entry: Enter there leads on to the lines.
    QVERIFY(w->DBGrid1->hasFocus());
    // The look-ups of the codes leave the shared customer set alone.
    QVERIFY(!dm->ClientDataSetkh->active());
    click(w->n_save);
    QCOMPARE(m_kit->rows("select khid, khname, ywyid, ywyname from xsdtb where xsdid='XS001'"),
             QStringList{"K02|物美|Y02|赵六"});
}

void TestInvoiceWindow::codesTypedWithoutEnterAreCheckedAtTheServer()
{
    TFrmkp *w = openWindow();
    click(w->n_insert);
    typeInto(w->DBEdit1, QStringLiteral("XS600"));
    typeInto(w->DBEdit3, QStringLiteral("K77"));
    typeInto(w->DBEdit5, QStringLiteral("Y77"));
    click(w->n_save);
    // Codes that name no stored row are refused by the server, named, and kept as typed.
    QCOMPARE(m_dialogs->shown().size(), 1);
    // Only the end of the message is compared: both wrong codes have to be named in one refusal,
    // customer first.
    QVERIFY2(m_dialogs->shown().first().text.endsWith(QStringLiteral("客户 K77；业务员 Y77")),
             qPrintable(m_dialogs->shown().first().text));
    QCOMPARE(m_kit->rows("select count(*) from xsdtb where xsdid='XS600'"), QStringList{"0"});
    QCOMPARE(w->editorMode(), EditorState::Mode::Insert);
    QCOMPARE(w->DBEdit3->text(), QStringLiteral("K77"));
    // Typed without Enter, a stored code is saved as typed, the name left empty.
    typeInto(w->DBEdit3, QStringLiteral("K02"));
    typeInto(w->DBEdit5, QStringLiteral("Y02"));
    click(w->n_save);
    // A null column reads "<null>". The names are filled by Enter, which was not pressed here, and
    // the save does not add them.
    QCOMPARE(m_kit->rows("select khid, khname, ywyid, ywyname from xsdtb where xsdid='XS600'"),
             QStringList{"K02|<null>|Y02|<null>"});
}

void TestInvoiceWindow::lookupsPutTheCodeAndLeaveTheName()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    // Picks the second entry of the modal look-up that the double-click shows.
    const auto pickSecond = [] {
        // The callback serves one dialog, so pickSecond() is called again before each
        // double-click.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *list = dialog->findChild<QListWidget *>(QStringLiteral("ListBox1"));
            QVERIFY(list && list->count() == 2);
            // Item 1 is the second of the two entries; the click selects it and BitBtn1 then
            // confirms.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            if (dialog->isVisible())
                dialog->reject();
        });
    };
    pickSecond();
    QTest::mouseDClick(w->DBEdit3, Qt::LeftButton);
    QCOMPARE(w->DBEdit3->text(), QStringLiteral("K02"));
    // Unlike Enter on a typed code, the look-up writes the code alone: the box now holds K02
    // beside the name that belongs to K01. The salesperson below behaves the same way.
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("华联超市"));
    pickSecond();
    QTest::mouseDClick(w->DBEdit5, Qt::LeftButton);
    QCOMPARE(w->DBEdit5->text(), QStringLiteral("Y02"));
    QCOMPARE(w->DBEdit6->text(), QStringLiteral("王五"));
    QVERIFY(m_dialogs->shown().isEmpty());
}

void TestInvoiceWindow::auditedInvoiceCanBeDeletedWithItsLines()
{
    TFrmkp *w = openWindow();
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kAuditedInvoice));
    // Refused because the invoice is audited, which leaves the first of the two messages counted
    // below. Deleting is not barred in the same way.
    click(w->n_edit);
    QCOMPARE(w->editorMode(), Mode::Browse);
    m_dialogs->answer(true);
    click(w->n_delete);
    // Asked first; what is stored afterwards the book's tests check. The window shows
    // the invoice that is left, with its lines, and holds nothing pending.
    QCOMPARE(m_dialogs->shown().size(), 2); // the first refused "修改"
    QCOMPARE(m_dialogs->shown().last().text, QStringLiteral("请确认是否要删除"));
    QCOMPARE(w->DBEdit1->text(), kOpenInvoice);
    QCOMPARE(w->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 1);
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(w->editorMode(), Mode::Browse);
}

void TestInvoiceWindow::refusedSaveStaysEditingUntilCancelled()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    typeInto(w->DBEdit4, QStringLiteral("新名称"));
    // Changes a different column from the one typed into, and the save is refused all the same: a
    // conflict is judged on more than the columns edited here.
    m_kit->exec(QStringLiteral("update xsdtb set shrname='李四' where xsdid='XS001'"));
    click(w->n_save);
    // Not stored, and not shown as if it were: still editing, as typed.
    QCOMPARE(w->editorMode(), Mode::Edit);
    QVERIFY(w->n_save->isEnabled());
    QVERIFY(!w->n_exit->isEnabled());
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("新名称"));
    click(w->n_cancel);
    QCOMPARE(w->editorMode(), Mode::Browse);
    // Giving up drops the typed name; the name shown again is the stored one, which the outside
    // update did not touch.
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("华联超市"));
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
}

void TestInvoiceWindow::closeBoxWhileEditingLosesTheInvoiceWithoutAsking()
{
    TFrmkp *w = openWindow();
    click(w->n_insert);
    typeInto(w->DBEdit1, QStringLiteral("XS700"));
    QVERIFY(!w->n_exit->isEnabled());
    // Becomes null when the window object is destroyed, so the check below tells a deleted window
    // from a hidden one.
    QPointer<TFrmkp> window = w;
    w->mdiFrame()->close();
    // Deferred deletions wait for the event loop; this carries them out at once so that the checks
    // below see the result.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    // The global pointer has to be cleared along with the window, or openWindow() further down
    // would meet a dangling one.
    QVERIFY(!Frmkp);
    QVERIFY(m_dialogs->shown().isEmpty());
    QVERIFY(!dm->ClientDataSetxsdtb->active());
    QCOMPARE(m_kit->rows("select count(*) from xsdtb where xsdid='XS700'"), QStringList{"0"});
    // A new window starts afresh.
    w = openWindow();
    QCOMPARE(w->editorMode(), Mode::Browse);
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 2);
}

void TestInvoiceWindow::pickedGoodsAddLinesAndStoredOnesAreAnnounced()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    // G04 and G01 picked (G01 is stored on this invoice), G03 afterwards again twice.
    whenGoodsLookupShows([](TfrmClbm_Fzlr *d) {
        // Rows 3 and 0 are G04 and G01; Control keeps the first selected while the second is
        // added.
        clickGoodsRow(d->DBGrid1, 3);
        clickGoodsRow(d->DBGrid1, 0, Qt::ControlModifier);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    click(w->n_insertone);
    // G01 is announced and skipped, while G04 from the same selection is still added.
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("已有存货编号为G01的物资"));
    QCOMPARE(m_dialogs->shown().first().caption, QStringLiteral("Varnex系统"));
    for (int i = 0; i < 2; ++i) {
        // Each opening of the look-up needs its own callback, so it is queued anew in every round.
        whenGoodsLookupShows([](TfrmClbm_Fzlr *d) {
            clickGoodsRow(d->DBGrid1, 2);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        });
        click(w->n_insertone);
    }
    // The two stored lines, G04 once and G03 twice: 2 + 1 + 2 = 5. A line that is not stored yet
    // does not keep its article from being picked again.
    QCOMPARE(w->DBGrid1->model()->rowCount(), 5);
    QCOMPARE(lineText("jldw"), QStringLiteral("瓶"));
    // Deleting one line asks first.
    m_dialogs->answer(true);
    click(w->n_deleteone);
    // The line deleted is one of the two for G03, as the list stored below shows each article
    // once.
    QCOMPARE(w->DBGrid1->model()->rowCount(), 4);
    click(w->n_save);
    QCOMPARE(m_kit->rows("select chid from xsdzb where xsdid='XS001' order by chid"),
             (QStringList{"G01", "G02", "G03", "G04"}));
}

void TestInvoiceWindow::cancelledGoodsLookupAddsNothing()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    whenGoodsLookupShows([](TfrmClbm_Fzlr *d) {
        // A row is selected before BitBtn2 is pressed, so it is the cancelling that keeps the line
        // out, not an empty selection.
        clickGoodsRow(d->DBGrid1, 3);
        QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
    });
    click(w->n_insertone);
    QVERIFY(m_dialogs->shown().isEmpty());
    QCOMPARE(w->DBGrid1->model()->rowCount(), 2);
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
}

void TestInvoiceWindow::lineAddedBeforeTheNumberIsSavedUnderIt()
{
    TFrmkp *w = openWindow();
    click(w->n_insert);
    whenGoodsLookupShows([](TfrmClbm_Fzlr *d) {
        // Row 1 is G02, the article expected on the saved line below.
        clickGoodsRow(d->DBGrid1, 1);
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
    });
    click(w->n_insertone);
    typeInto(w->DBEdit1, QStringLiteral("XS800"));
    click(w->n_save);
    // Saved (the rows stored the book's tests check): the window browses the new
    // invoice with its line under the number typed after it.
    QCOMPARE(w->editorMode(), Mode::Browse);
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("XS800"));
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(w->DBGrid1->model()->rowCount(), 1);
    QCOMPARE(lineText("chid"), QStringLiteral("G02"));
    // The line was added while the number was still empty, so it has to take over the number typed
    // later; otherwise it would belong to no invoice.
    QCOMPARE(lineText("xsdid"), QStringLiteral("XS800"));
}

void TestInvoiceWindow::enterInTheGrid_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("changed"); // field name=value after Enter, or empty: refused
    QTest::addColumn<int>("nextColumn");
    // Columns 4, 5 and 6 are quantity, price and amount. Enter on the quantity moves on without
    // computing anything, so the empty amount is no error here.
    QTest::newRow("quantity moves on") << 4 << "3" << "2.5" << "" << "" << 5;
    // Enter on the price computes the amount, 3 × 2.5 = 7.5, and moves on to it.
    QTest::newRow("3 x 2.5") << 5 << "3" << "2.5" << "" << "money1=7.5" << 6;
    // A double holds 1.005 as slightly less than that, so rounding the binary value would give
    // 1.00; the decimal value rounds up to 1.01.
    QTest::newRow("1 x 1.005") << 5 << "1" << "1.005" << "" << "money1=1.01" << 6;
    // An exact half goes up: 0.13, where rounding half to even would give 0.12.
    QTest::newRow("1 x 0.125") << 5 << "1" << "0.125" << "" << "money1=0.13" << 6;
    // Enter on the amount works backwards: 10 / 3 is stored as the price 3.33, and the selection
    // returns to the price.
    QTest::newRow("10 / 3") << 6 << "3" << "" << "10" << "price1=3.33" << 5;
    QTest::newRow("empty price") << 5 << "3" << "" << "" << "" << 5;
    // No price can be derived from a quantity of zero: the entry is refused, the price stays empty
    // and the selection stays on the amount.
    QTest::newRow("zero quantity") << 6 << "0" << "" << "10" << "" << 6;
}

void TestInvoiceWindow::enterInTheGrid()
{
    QFETCH(int, column);
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, amount);
    QFETCH(QString, changed);
    QFETCH(int, nextColumn);
    TFrmkp *w = openWindow();
    click(w->n_edit);
    ClientDataSet *lines = dm->ClientDataSetxsdzb;
    lines->first();
    lines->edit();
    // The values go straight into the fields and Enter goes to the grid with no cell editor open,
    // so this covers the arithmetic apart from the parsing of typed text.
    lines->fieldByName(QStringLiteral("quantity1"))->setAsString(quantity);
    lines->fieldByName(QStringLiteral("price1"))->setAsString(price);
    lines->fieldByName(QStringLiteral("money1"))->setAsString(amount);
    w->DBGrid1->setFocus();
    w->DBGrid1->setSelectedIndex(column);
    pressEnter(w->DBGrid1);
    QCOMPARE(w->DBGrid1->selectedIndex(), nextColumn);
    // An empty `changed` means a refusal, except in column 4, where nothing is computed in the
    // first place.
    if (changed.isEmpty() && column != 4) {
        QCOMPARE(m_dialogs->shown().size(), 1);
        QCOMPARE(m_dialogs->shown().first().kind, Kind::ErrorReport);
    } else {
        QVERIFY(m_dialogs->shown().isEmpty());
    }
    // For "money1=7.5" this gives "money1", and only that field is expected to differ from its
    // input. When `changed` is empty no field matches and all three have to keep their inputs.
    const QString field = changed.section(QLatin1Char('='), 0, 0);
    QCOMPARE(lineText("quantity1"), quantity);
    QCOMPARE(lineText("price1"), field == "price1" ? changed.section(QLatin1Char('='), 1) : price);
    QCOMPARE(lineText("money1"), field == "money1" ? changed.section(QLatin1Char('='), 1) : amount);
}

void TestInvoiceWindow::cellStillBeingTypedIsSaved()
{
    TFrmkp *w = openWindow();
    click(w->n_edit);
    const QModelIndex quantity = w->DBGrid1->model()->index(0, 4);
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(quantity);
    w->DBGrid1->edit(quantity);
    QVERIFY(w->DBGrid1->editorMode());
    // The open cell's editor holds the focus, which is how the test gets hold of it.
    auto *cell = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(cell);
    typeInto(cell, QStringLiteral("7"));
    click(w->n_save); // the bar's buttons do not take the focus from the cell
    QCOMPARE(w->editorMode(), Mode::Browse);
    // The cell was never confirmed, so the save itself has to write the open editor's text before
    // it applies the changes.
    QCOMPARE(m_kit->rows("select quantity1 from xsdzb where xsdid='XS001' and chid='G01'"), QStringList{"7"});
}

void TestInvoiceWindow::refusedCellEntry_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter"); // confirmed with Enter, or left by moving to another row
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::addColumn<QString>("storedFirstLine");
    const QString asStored = QStringLiteral("G01|10|3.5|35");
    const struct {
        int column;
        const char *title;
    } columns[] = {{4, "数量"}, {5, "单价"}, {6, "金额"}};
    for (const auto &c : columns) {
        // Letters, two decimal points, a sign without digits, and a number too large for a double:
        // 3 columns × 4 texts × 2 ways of leaving make 24 rows.
        for (const char *bad : {"abc", "1.2.3", "-", "1e999"}) {
            const QString refusal = QStringLiteral("%1：“%2”不是有效的数字").arg(QString::fromUtf8(c.title), QString::fromUtf8(bad));
            QTest::addRow("%s %s Enter", c.title, bad) << c.column << QString::fromUtf8(bad) << true << refusal << asStored;
            QTest::addRow("%s %s left", c.title, bad) << c.column << QString::fromUtf8(bad) << false << refusal << asStored;
        }
    }
    // An emptied cell is what the operator meant: stored as empty.
    QTest::newRow("数量 emptied") << 4 << QString() << false << QString() << QStringLiteral("G01|<null>|3.5|35");
}

void TestInvoiceWindow::refusedCellEntry()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(QString, refusal);
    QFETCH(QString, storedFirstLine);
    TFrmkp *w = openWindow();
    click(w->n_edit);
    const QModelIndex cell = w->DBGrid1->model()->index(0, column);
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(cell);
    w->DBGrid1->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    typeInto(editor, text);
    // Confirming with Enter keeps the same editor open on the refused text, whereas leaving the
    // cell, below, closes it.
    if (enter) {
        pressEnter(editor);
        // Refused: reported naming the column; the cell keeps the text for correction.
        QCOMPARE(m_dialogs->shown().size(), 1);
        QCOMPARE(m_dialogs->shown().first().text, refusal);
        QVERIFY(w->DBGrid1->editorMode());
        QCOMPARE(qobject_cast<QLineEdit *>(QApplication::focusWidget()), editor);
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Escape); // the operator gives the entry up
    }
    // The next line's quantity, typed and confirmed: the grid still takes edits.
    const QModelIndex next = w->DBGrid1->model()->index(1, 4);
    w->DBGrid1->setCurrentIndex(next); // leaving the cell writes or refuses its text
    // One report either way: after Enter and Escape, moving on must not report again; without
    // Enter, moving on is what reports.
    QCOMPARE(m_dialogs->shown().size(), refusal.isEmpty() ? 0 : 1);
    if (!refusal.isEmpty())
        QCOMPARE(m_dialogs->shown().last().text, refusal);
    // Even a refused entry must not keep its editor open once another cell is current, or the next
    // edit could not start.
    QVERIFY(!w->DBGrid1->editorMode());
    w->DBGrid1->edit(next);
    auto *nextEditor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(nextEditor);
    typeInto(nextEditor, QStringLiteral("7"));
    pressEnter(nextEditor);
    QCOMPARE(w->DBGrid1->model()->index(1, 4).data().toString(), QStringLiteral("7"));
    click(w->n_save);
    QCOMPARE(m_dialogs->shown().size(), refusal.isEmpty() ? 0 : 1);
    QCOMPARE(w->editorMode(), Mode::Browse);
    // A refused entry leaves the first line as it was. On the second, the quantity becomes 7 and
    // the amount stays 6: confirming a cell's editor does not recompute it.
    QCOMPARE(m_kit->rows("select chid, quantity1, price1, money1 from xsdzb where xsdid='XS001' order by chid"),
             (QStringList{storedFirstLine, "G02|7|3|6"}));
}

void TestInvoiceWindow::disabledTextIsReadable()
{
    TFrmkp *w = openWindow();
    // The contrast is measured on what is drawn, so the window has to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(w->window()));
    // The bar keeps its colour; the buttons disabled while browsing are drawn readable.
    const QColor bar = w->Panel1->palette().color(QPalette::Window);
    QCOMPARE(bar, QColor(182, 180, 203));
    for (QToolButton *b : {w->n_cancel, w->n_save, w->n_insertone, w->n_deleteone}) {
        QVERIFY(!b->isEnabled());
        const double drawn = drawnContrast(b, b->rect(), bar);
        // 4.5:1 is the minimum contrast that the WCAG sets for text of normal size.
        QVERIFY2(drawn >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(b->text()).arg(drawn)));
    }
    // The disabled header boxes on clInfoBk.
    QVERIFY(!w->DBEdit1->isEnabled());
    QCOMPARE(w->DBEdit1->color(), WindowLook::infoBk());
    // Three pixels are cut from each side so that the frame does not count as drawn text.
    const double edit = drawnContrast(w->DBEdit1, w->DBEdit1->rect().adjusted(3, 3, -3, -3), WindowLook::infoBk());
    QVERIFY2(edit >= 4.5, qPrintable(QString::number(edit)));
}

void TestInvoiceWindow::customerEditorOpenAlongsideKeepsItsList()
{
    // Opened first, so that the invoice window finds the shared customer set already in use.
    TFrmkh *customers = OpenChildForm(Frmkh, MainForm);
    TFrmkp *w = openWindow();
    click(w->n_insert);
    typeInto(w->DBEdit3, QStringLiteral("K02"));
    pressEnter(w->DBEdit3);
    QCOMPARE(w->DBEdit4->text(), QStringLiteral("物美"));
    // Looking up K02 must not narrow the shared set to one customer: the editor still lists both.
    QCOMPARE(customers->DBGrid1->model()->rowCount(), 2);
    // Closing the invoice window leaves the customers open for the editor that shows them.
    w->mdiFrame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Frmkp);
    // The invoice sets close with their window, but the customer set still has a user.
    QVERIFY(dm->ClientDataSetkh->active());
    QCOMPARE(customers->DBGrid1->model()->rowCount(), 2);
    QVERIFY(!dm->ClientDataSetxsdtb->active());
}

void TestInvoiceWindow::lineGridExportsTheInvoiceOnShow()
{
    TFrmkp *w = openWindow();
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    QVERIFY(GridReportMenu::printAction(w->DBGrid1));
    const GridReport report = w->linesReport();
    // The report names the invoice it was made for, not just its lines.
    QVERIFY(report.conditions.join(u' ').contains(kOpenInvoice));
    // The total reads 41 here, whereas the printed document writes 41.00.
    QCOMPARE(report.totals, (QStringList{QStringLiteral("数量合计：12"), QStringLiteral("金额合计：41")}));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines"));
    // Supplies the file name in place of the save dialog and has to stay alive until the export
    // has run. The name carries no extension; the file is then found with ".csv" added.
    GridExport::ScriptedSavePath answer(path);
    GridReportMenu::exportAction(w->DBGrid1)->trigger();
    QVERIFY(m_dialogs->shown().isEmpty());
    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first three bytes, the length of a UTF-8 byte order mark, are dropped so that the first
    // row starts with its title.
    const QStringList rows = QString::fromUtf8(file.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 3); // the titles and the invoice's two lines, not the other invoice's
    QVERIFY(rows[0].startsWith(QStringLiteral("存货编号,存货名称")));
    QVERIFY(rows[1].startsWith(QStringLiteral("G01,可乐")));
    QVERIFY(rows[2].startsWith(QStringLiteral("G02,雪碧")));
}

void TestInvoiceWindow::serverGoneMidSaveIsReportedAndTheInvoiceKept()
{
    TFrmkp *w = openWindow();
    click(w->n_insert);
    typeInto(w->DBEdit1, QStringLiteral("XS900"));
    typeInto(w->DBEdit3, QStringLiteral("K02"));
    // Between the uniqueness test and the apply.
    connect(dm->ClientDataSetxsdtb2, &ClientDataSet::afterOpen, w, [this] { m_kit->server().stop(); });
    click(w->n_save);
    QCOMPARE(m_dialogs->shown().size(), 1);
    // A lost connection is reported as an ErrorReport, unlike the refusals of a taken number or an
    // unknown code.
    QCOMPARE(m_dialogs->shown().first().kind, Kind::ErrorReport);
    QCOMPARE(w->editorMode(), Mode::Insert);
    QVERIFY(w->n_save->isEnabled());
    QCOMPARE(w->DBEdit1->text(), QStringLiteral("XS900"));
    QCOMPARE(w->DBEdit3->text(), QStringLiteral("K02"));
    // The entry is still pending in the client's set, so nothing typed is lost although the server
    // is gone.
    QVERIFY(dm->ClientDataSetxsdtb->changeCount() > 0);
}

int main(int argc, char **argv)
{
    // Set before the application object exists, since the platform is chosen when that is built; a
    // value from the environment is left alone, so the tests can also run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quenby"));
    TestInvoiceWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoicewindow.moc"
