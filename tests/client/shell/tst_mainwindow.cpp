// The main window and the start-up, offscreen: OpenChildForm, the tool bar's
// clipboard and window actions, the navigation panel (labels, hover, banner), the
// commands of this part, the About window and the start-up order with its splash.
#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "Error.h"
#include "OpenChildForm.h"
#include "ShellTestKit.h"
#include "Startup.h"
#include "TAboutBox.h"
#include "TFrmchangepassword.h"
#include "TFrmflash.h"
#include "TFrmlogin.h"
#include "TMainForm.h"
#include "WelcomeBanner.h"
#include "WindowTable.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// Trivial child windows for OpenChildForm.
class TTestChild : public QWidget {
    Q_OBJECT
public:
    explicit TTestChild(QWidget *owner = nullptr);
    // Counts constructions of this class and its subclasses, so a test can tell a new window from
    // one brought forward. init() sets it back to 0 for each case.
    static inline int constructed = 0;
    // Records whether the global pointer already held this object while its constructor ran.
    bool referenceSetBeforeConstruction = false;
    QLineEdit *edit = nullptr;
    QPushButton *button = nullptr;
};
// The reference handed to OpenChildForm, which sets it to the new window. It must be null again
// once that window is gone; cleanup() checks this.
TTestChild *Frmtestchild = nullptr;

TTestChild::TTestChild(QWidget *owner) : QWidget(owner)
{
    ++constructed;
    // True only if OpenChildForm stored the address before construction, so that code in a
    // window's constructor can already use its global pointer. For a TTestChildSub it stays false,
    // as that one is stored in Frmtestchildsub.
    referenceSetBeforeConstruction = Frmtestchild == this;
    setWindowTitle(QStringLiteral("测试窗口"));
    edit = new QLineEdit(this);
    edit->setGeometry(10, 10, 200, 22);
    button = new QPushButton(QStringLiteral("按钮"), this);
    button->setGeometry(10, 40, 80, 24);
}

// Adds nothing but its own meta-object, which is what tells it apart from its base class when an
// exact class is looked for.
class TTestChildSub : public TTestChild {
    Q_OBJECT
public:
    using TTestChild::TTestChild;
};
TTestChildSub *Frmtestchildsub = nullptr;

// An unrelated second window, used to cover the first one and to give the arranging commands two
// windows to place.
class TOtherChild : public QWidget {
    Q_OBJECT
public:
    explicit TOtherChild(QWidget *owner = nullptr) : QWidget(owner) {}
};
TOtherChild *Frmotherchild = nullptr;

namespace {

// The MDI area wraps each child in a sub-window, and that frame carries the state and geometry the
// tests look at. Gives null if the parent is not such a frame.
QMdiSubWindow *frameOf(QWidget *child)
{
    return qobject_cast<QMdiSubWindow *>(child->parentWidget());
}

// Closes through the frame, as a user would, then carries out the posted deletions so that the
// global reference is already null on return.
void closeChild(QWidget *child)
{
    frameOf(child)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Needs all three signs together: underline, blue text and the hand cursor.
bool highlighted(const QLabel *label)
{
    return label->font().underline() && label->palette().color(QPalette::WindowText) == QColor(0, 0, 255)
        && label->cursor().shape() == Qt::PointingHandCursor;
}

// Not merely the opposite of highlighted(): a label with only some of the signs changed satisfies
// neither, so an incomplete reset is caught.
bool plain(const QLabel *label)
{
    return !label->font().underline()
        && label->palette().color(QPalette::WindowText) == QApplication::palette().color(QPalette::WindowText)
        && label->cursor().shape() == Qt::ArrowCursor;
}

} // namespace

// Tests the main window without a server. init() builds all the start-up windows afresh for each
// case and cleanup() destroys them, so changes to the main window do not carry over; the settings
// written once in initTestCase() do.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startupOrderAndSplash();
    void failedCreationStillRemovesSplash();
    void settingsReachAboutBoxAndLogin();

    void openChildFormBringsTheOpenWindowForward_data();
    void openChildFormBringsTheOpenWindowForward();
    void openChildFormMatchesTheExactClass();
    void closedChildIsCreatedAnew();

    void windowActionsFollowTheChildren();
    void clipboardActionsWorkOnTheFocusedBox();

    void bannerRule_data();
    void bannerRule();
    void bannerTimerWrapsAtThePanelHeight();
    void hoverHighlightsUntilThePanelSurfaceIsCrossed();
    void navigationLabelsRunTheirMenuItems_data();
    void navigationLabelsRunTheirMenuItems();
    void unfinishedCommandsSayso_data();
    void unfinishedCommandsSayso();
    void aboutAndPrinterSetupShowTheirDialogs();
    void navigationPanelAndSplitterAsDesigned();

private:
    void showMainForm();

    ShellTestKit m_kit;
    std::unique_ptr<Dialogs::Recorder> m_recorder;
};

// Runs before the first init(), so the values are stored by the time the windows that read them
// are created.
void TestMainWindow::initTestCase()
{
    m_kit.setSetting(QStringLiteral("about/author"), QStringLiteral("王工"));
    m_kit.setSetting(QStringLiteral("about/telephone"), QStringLiteral("010-1234"));
    m_kit.setSetting(QStringLiteral("about/email"), QStringLiteral("a@example.org"));
    m_kit.setSetting(QStringLiteral("login/defaultPassword"), QStringLiteral("preset"));
}

void TestMainWindow::init()
{
    m_kit.resetEnding();
    m_recorder = std::make_unique<Dialogs::Recorder>();
    TTestChild::constructed = 0;
    ShellTestKit::createShellForms();
}

void TestMainWindow::cleanup()
{
    ShellTestKit::destroyShellForms();
    m_recorder.reset();
    // A reference that still pointed to a deleted window would make the next OpenChildForm use it.
    QVERIFY(!Frmtestchild && !Frmtestchildsub && !Frmotherchild); // references follow their windows
}

// Waits until the window is active, since focus and hover checks depend on it. Showing it opens no
// login dialog, because createShellForms() turned that off. A failure here returns only from this
// helper.
void TestMainWindow::showMainForm()
{
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowActive(MainForm));
}

void TestMainWindow::startupOrderAndSplash()
{
    // The windows made by init() have to go first, so that this case can watch them being created.
    ShellTestKit::destroyShellForms();
    QStringList order;
    bool splashUpThroughout = true;
    // Stand-ins for the query windows of the other libraries.
    auto probe = [](const QString &name) { return Startup::StartupForm{name, [] {}}; };
    // The three query windows passed in must land between dm and Frmlogin, as the expected list
    // shows.
    QList<Startup::StartupForm> forms = Startup::shellStartupForms(
        {probe(QStringLiteral("Frmywyquery")), probe(QStringLiteral("Frmxsdquery")), probe(QStringLiteral("Frmkhhzquery"))});
    QStringList names;
    for (Startup::StartupForm &form : forms) {
        names << form.name;
        // Copied out first, because form.create is about to be replaced by a wrapper that calls
        // the original, notes the name and looks at the splash.
        const auto create = form.create;
        form.create = [&order, &splashUpThroughout, create, name = form.name] {
            create();
            order << name;
            // Once false the flag stays false, so a splash missing after any single step fails the
            // test.
            splashUpThroughout = splashUpThroughout && Frmflash && Frmflash->isVisible();
        };
    }
    const QStringList expected{"MainForm", "AboutBox", "dm", "Frmywyquery", "Frmxsdquery", "Frmkhhzquery",
                               "Frmlogin", "Frmchangepassword"};
    // Checks the order in the list; the later comparison with order checks the order in which the
    // creators really ran.
    QCOMPARE(names, expected);

    Startup::createStartupForms(forms);
    QCOMPARE(order, expected);
    QVERIFY(splashUpThroughout);
    QVERIFY(!Frmflash); // destroyed once everything is made
    QVERIFY(MainForm && AboutBox && Frmlogin && Frmchangepassword);
    QVERIFY(!MainForm->isVisible() && !AboutBox->isVisible() && !Frmlogin->isVisible());
    // This case bypassed createShellForms(), so it turns the automatic login off itself.
    MainForm->setLoginOnFirstShow(false);
}

// The second of three creators throws. The error must reach the caller, the third creator must not
// run, and the splash must be gone all the same.
void TestMainWindow::failedCreationStillRemovesSplash()
{
    bool ranAfterFailure = false;
    QList<Startup::StartupForm> forms{
        {QStringLiteral("first"), [] {}},
        {QStringLiteral("failing"), [] { throw AppError(QStringLiteral("无法创建窗口")); }},
        {QStringLiteral("after"), [&] { ranAfterFailure = true; }},
    };
    QVERIFY_THROWS_EXCEPTION(AppError, Startup::createStartupForms(forms));
    QVERIFY(!Frmflash);
    QVERIFY(!ranAfterFailure);
    // A null pointer alone would not prove the splash was deleted, so the remaining windows are
    // searched as well.
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TFrmflash *>(window));
}

// The texts come from initTestCase(), and the boxes must already hold them when the windows have
// been created.
void TestMainWindow::settingsReachAboutBoxAndLogin()
{
    QCOMPARE(AboutBox->Author->text(), QStringLiteral("王工"));
    QCOMPARE(AboutBox->Telephone->text(), QStringLiteral("010-1234"));
    QCOMPARE(AboutBox->Email->text(), QStringLiteral("a@example.org"));
    QCOMPARE(Frmlogin->Edit1->text(), QStringLiteral("preset"));
    QCOMPARE(Frmlogin->Edit1->echoMode(), QLineEdit::Password);
    // The folder and a .exe ending are dropped, so both paths give the same title.
    QCOMPARE(Startup::programTitle(QStringLiteral("/opt/sales/Quenby")), QStringLiteral("Quenby"));
    QCOMPARE(Startup::programTitle(QStringLiteral("C:/sales/Quenby.exe")), QStringLiteral("Quenby"));
}

// Each row puts the open window in a different state before it is asked for again.
void TestMainWindow::openChildFormBringsTheOpenWindowForward_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("as it is") << "normal";
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("hidden") << "hidden";
    QTest::newRow("behind another") << "behind";
}

// A second OpenChildForm with the same reference must return the existing window, visible, not
// minimised and active, whatever state it was in.
void TestMainWindow::openChildFormBringsTheOpenWindowForward()
{
    QFETCH(QString, state);
    showMainForm();
    TTestChild *first = OpenChildForm(Frmtestchild, MainForm);
    QVERIFY(first->referenceSetBeforeConstruction);
    QCOMPARE(Frmtestchild, first);
    // A new child opens maximised.
    QVERIFY(frameOf(first)->isMaximized());
    if (state == QLatin1String("minimised"))
        frameOf(first)->showMinimized();
    else if (state == QLatin1String("hidden"))
        frameOf(first)->hide();
    else if (state == QLatin1String("behind"))
        OpenChildForm(Frmotherchild, MainForm);
    // Confirms that the wanted state was really reached; otherwise the second call would have
    // nothing to undo and the row would prove nothing.
    if (state == QLatin1String("minimised"))
        QVERIFY(frameOf(first)->isMinimized());
    if (state == QLatin1String("hidden"))
        QVERIFY(frameOf(first)->isHidden());
    if (state == QLatin1String("behind"))
        QVERIFY(MainForm->MdiArea->activeSubWindow() != frameOf(first));

    TTestChild *again = OpenChildForm(Frmtestchild, MainForm);
    QCOMPARE(again, first);
    // Still 1, so the second call built nothing.
    QCOMPARE(TTestChild::constructed, 1);
    QVERIFY(frameOf(first)->isVisible());
    QVERIFY(!frameOf(first)->isMinimized());
    // Activation may need a turn of the event loop, so this check waits for it.
    QTRY_COMPARE(MainForm->MdiArea->activeSubWindow(), frameOf(first));
    // Only the "behind" row opened a second window.
    QCOMPARE(MainForm->MdiArea->subWindowList().size(), state == QLatin1String("behind") ? 2 : 1);
    closeChild(first);
    if (Frmotherchild)
        closeChild(Frmotherchild);
}

// An open window of a subclass must not be taken for the base class: asking for TTestChild while a
// TTestChildSub is open builds a second window.
void TestMainWindow::openChildFormMatchesTheExactClass()
{
    showMainForm();
    TTestChildSub *sub = OpenChildForm(Frmtestchildsub, MainForm);
    // Building the subclass runs the TTestChild constructor, so it counts too; the base window
    // then brings the count to 2.
    QCOMPARE(TTestChild::constructed, 1);
    TTestChild *base = OpenChildForm(Frmtestchild, MainForm); // the subclass does not count
    QVERIFY(static_cast<TTestChild *>(sub) != base);
    // The meta-object names the exact class, where a cast would also accept the subclass.
    QCOMPARE(base->metaObject(), &TTestChild::staticMetaObject);
    QCOMPARE(TTestChild::constructed, 2);
    QCOMPARE(MainForm->MdiArea->subWindowList().size(), 2);
    closeChild(base);
    closeChild(sub);
}

// Closing must clear the reference and empty the area, so that the next call builds a second
// window instead of returning the closed one.
void TestMainWindow::closedChildIsCreatedAnew()
{
    showMainForm();
    OpenChildForm(Frmtestchild, MainForm);
    closeChild(Frmtestchild);
    QVERIFY(!Frmtestchild);
    QVERIFY(MainForm->MdiArea->subWindowList().isEmpty());
    TTestChild *fresh = OpenChildForm(Frmtestchild, MainForm);
    QCOMPARE(TTestChild::constructed, 2);
    QVERIFY(fresh->referenceSetBeforeConstruction);
    closeChild(fresh);
}

// The arranging commands are available only while child windows are open. Two windows are opened,
// then placed through the tool bar in three ways.
void TestMainWindow::windowActionsFollowTheChildren()
{
    showMainForm();
    const QList<QAction *> arranging{MainForm->WindowCascade1, MainForm->WindowTileHorizontal1,
                                     MainForm->WindowTileVertical1};
    for (QAction *action : arranging)
        QVERIFY(!action->isEnabled());
    OpenChildForm(Frmtestchild, MainForm);
    OpenChildForm(Frmotherchild, MainForm);
    // The state is checked with a wait, as it may follow the window changes a little later.
    for (QAction *action : arranging)
        QTRY_VERIFY(action->isEnabled());

    const QRect space = MainForm->MdiArea->viewport()->rect();
    QTest::mouseClick(MainForm->ToolButton10, Qt::LeftButton); // one above the other
    // The window opened first goes on top and the halves use integer division: in an area 401
    // pixels high it gets 200, and the second one starts at 200.
    QCOMPARE(frameOf(Frmtestchild)->geometry(), QRect(0, 0, space.width(), space.height() / 2));
    QCOMPARE(frameOf(Frmotherchild)->geometry().top(), space.height() / 2);
    QCOMPARE(frameOf(Frmotherchild)->geometry().width(), space.width());
    QTest::mouseClick(MainForm->ToolButton11, Qt::LeftButton); // side by side
    // The same split on the width, with both windows starting from the left edge of their half.
    QCOMPARE(frameOf(Frmtestchild)->geometry(), QRect(0, 0, space.width() / 2, space.height()));
    QCOMPARE(frameOf(Frmotherchild)->geometry().left(), space.width() / 2);
    QTest::mouseClick(MainForm->ToolButton8, Qt::LeftButton); // cascade
    // Only the offset is checked, since its size is left to the cascade.
    QVERIFY(frameOf(Frmotherchild)->geometry().topLeft() != frameOf(Frmtestchild)->geometry().topLeft());

    closeChild(Frmtestchild);
    closeChild(Frmotherchild);
    for (QAction *action : arranging)
        QTRY_VERIFY(!action->isEnabled());
    QVERIFY(!MainForm->FileNew1->isEnabled() && !MainForm->FileOpen1->isEnabled() && !MainForm->FileSave1->isEnabled());
}

// Walks one text box through copy, cut and paste and checks after each step which commands are
// available. They depend on the focused box, its selection, whether it is read-only and what the
// clipboard holds.
void TestMainWindow::clipboardActionsWorkOnTheFocusedBox()
{
    showMainForm();
    // Text left by an earlier user of the clipboard would enable paste too soon.
    QApplication::clipboard()->clear();
    TTestChild *child = OpenChildForm(Frmtestchild, MainForm);
    child->edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), child->edit);
    child->edit->setText(QStringLiteral("销售开票"));
    QVERIFY(!MainForm->EditCut1->isEnabled() && !MainForm->EditCopy1->isEnabled());
    QVERIFY(!MainForm->EditPaste1->isEnabled()); // nothing on the clipboard

    // Selects the first two of four characters, 销售. The copy takes them, and the cut then leaves
    // 开票.
    child->edit->setSelection(0, 2);
    QVERIFY(MainForm->EditCut1->isEnabled() && MainForm->EditCopy1->isEnabled());
    QTest::mouseClick(MainForm->ToolButton5, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("销售"));
    QVERIFY(MainForm->EditPaste1->isEnabled());
    QTest::mouseClick(MainForm->ToolButton4, Qt::LeftButton);
    QCOMPARE(child->edit->text(), QStringLiteral("开票"));
    QVERIFY(!MainForm->EditCut1->isEnabled()); // the selection went with the cut
    // Position 2 is the end of the remaining text, so the pasted part lands behind it and the
    // halves have changed places.
    child->edit->setCursorPosition(2);
    QTest::mouseClick(MainForm->ToolButton6, Qt::LeftButton);
    QCOMPARE(child->edit->text(), QStringLiteral("开票销售"));
    QCOMPARE(QApplication::focusWidget(), child->edit); // the tool bar takes no focus

    // Text in a read-only box can be copied but not changed, so paste is off even though the
    // clipboard still holds text.
    child->edit->setReadOnly(true);
    child->edit->selectAll();
    QVERIFY(MainForm->EditCopy1->isEnabled());
    QVERIFY(!MainForm->EditCut1->isEnabled());
    QVERIFY(!MainForm->EditPaste1->isEnabled());

    // With the focus on a button there is no text to act on, so all three commands are off.
    child->button->setFocus(); // not a text box
    QTRY_COMPARE(QApplication::focusWidget(), child->button);
    QVERIFY(!MainForm->EditCut1->isEnabled() && !MainForm->EditCopy1->isEnabled()
            && !MainForm->EditPaste1->isEnabled());
    closeChild(child);
}

// The rows fit one rule: move up by 1, and if that gives exactly 0, continue at the panel height
// minus 12. From 1 in a panel of 55 that is 0, then 55 - 12 = 43.
void TestMainWindow::bannerRule_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("panelHeight");
    QTest::addColumn<int>("next");
    QTest::newRow("climbs") << 40 << 55 << 39;
    QTest::newRow("wraps on reaching 0") << 1 << 55 << 43;
    QTest::newRow("taller panel re-enters lower") << 1 << 300 << 288;
    QTest::newRow("panel of 12: set to 0") << 1 << 12 << 0;
    // Only reaching 0 wraps. A start at 0 steps to -1, which is not 0, so the banner goes on
    // upwards.
    QTest::newRow("panel of 12: 0 climbs on") << 0 << 12 << -1;
    // 10 - 12 = -2 lies above the edge already, and from there the steps lead away from 0.
    QTest::newRow("panel under 12: set above the edge") << 1 << 10 << -2;
    QTest::newRow("above the edge: never wraps again") << -2 << 10 << -3;
}

void TestMainWindow::bannerRule()
{
    QFETCH(int, top);
    QFETCH(int, panelHeight);
    QFETCH(int, next);
    QCOMPARE(nextBannerTop(top, panelHeight), next);
}

// Checks that the timer handler applies the rule to the real label and panel: the top changes and
// the left position stays 24.
void TestMainWindow::bannerTimerWrapsAtThePanelHeight()
{
    showMainForm();
    QVERIFY(MainForm->Timer1->isActive());
    QCOMPARE(MainForm->Timer1->interval(), 150);
    QCOMPARE(MainForm->Label1->pos(), QPoint(24, 40));
    // Stopped so that only the direct calls below move the label.
    MainForm->Timer1->stop();
    MainForm->Timer1Timer();
    QCOMPARE(MainForm->Label1->pos(), QPoint(24, 39));
    // One step from 0, so the next call has to wrap.
    MainForm->Label1->move(24, 1);
    MainForm->Timer1Timer();
    // Makes sure the expected position is below 0 on the screen, so a label merely left at 0
    // cannot pass.
    QVERIFY(MainForm->Panel4->height() > 12);
    QCOMPARE(MainForm->Label1->y(), MainForm->Panel4->height() - 12);
}

// A highlighted label does not lose its look when the mouse leaves it. Only the bare surface of
// Panel3 resets the labels, and it resets all of them at once, so several can be lit at the same
// time.
void TestMainWindow::hoverHighlightsUntilThePanelSurfaceIsCrossed()
{
    showMainForm();
    const QList<QLabel *> labels = MainForm->navigationLabels();
    QCOMPARE(labels.size(), 7);
    for (QLabel *label : labels)
        QVERIFY(plain(label));

    // Without a position the mouse goes to the centre of the widget.
    QTest::mouseMove(MainForm->Label3);
    QTRY_VERIFY(highlighted(MainForm->Label3));
    QTest::mouseMove(MainForm->Label5); // straight to another label: both stay lit
    QTRY_VERIFY(highlighted(MainForm->Label5));
    QVERIFY(highlighted(MainForm->Label3));
    QTest::mouseMove(MainForm->Image2); // an icon resets nothing
    QTest::mouseMove(MainForm->MdiArea->viewport()); // leaving the panel resets nothing
    QTest::mouseMove(MainForm->Panel2);
    // Neither an icon, nor the child-window area, nor Panel2 may have reset the two lit labels.
    QVERIFY(highlighted(MainForm->Label3) && highlighted(MainForm->Label5));

    // The bare surface of the lower panel, between the first two label rows.
    QTest::mouseMove(MainForm->Panel3, QPoint(MainForm->Panel3->width() - 10, 50));
    // Waits for the first label; the others must be plain by then, as one crossing resets them
    // together.
    QTRY_VERIFY(plain(MainForm->Label3));
    for (QLabel *label : labels)
        QVERIFY(plain(label));
}

void TestMainWindow::navigationLabelsRunTheirMenuItems_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("menuItem");
    QTest::newRow("Label2") << "Label2" << "更改口令" << "N15";
    QTest::newRow("Label3") << "Label3" << "存货档案" << "N3";
    QTest::newRow("Label4") << "Label4" << "客户档案" << "N4";
    QTest::newRow("Label5") << "Label5" << "业务员档案" << "N5";
    // The blank at the end belongs to the caption and is compared too.
    QTest::newRow("Label6") << "Label6" << "销售开票 " << "N8";
    QTest::newRow("Label7") << "Label7" << "销售单列表" << "N10";
    QTest::newRow("Label8") << "Label8" << "客户销量汇总" << "N11";
}

// Clicking a label must trigger the action of its menu item exactly once, so both ways run the
// same command.
void TestMainWindow::navigationLabelsRunTheirMenuItems()
{
    QFETCH(QString, label);
    QFETCH(QString, caption);
    QFETCH(QString, menuItem);
    showMainForm();
    // Looked up by object name, so the strings in the rows must match the names set on the label
    // and the action.
    auto *navigation = MainForm->findChild<QLabel *>(label);
    auto *action = MainForm->findChild<QAction *>(menuItem);
    QVERIFY(navigation && action);
    QCOMPARE(navigation->text(), caption);
    QSignalSpy triggered(action, &QAction::triggered);
    // A command that opens a modal dialog gets it closed again.
    QTimer::singleShot(0, MainForm, [] {
        // A command without a modal dialog leaves nothing to close. Without this timer a modal one
        // would block the click below for good.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    QTest::mouseClick(navigation, Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);
    QVERIFY(!QApplication::activeModalWidget());
}

// Captions are those of the menu, which can differ from the navigation label: N11 ends in 表 here,
// while Label8 does not.
void TestMainWindow::unfinishedCommandsSayso_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("caption");
    QTest::newRow("N6") << "N6" << "存货分类档案";
    QTest::newRow("N8") << "N8" << "销售开票 ";
    QTest::newRow("N11") << "N11" << "客户销量汇总表";
    QTest::newRow("N13") << "N13" << "存货销量汇总表";
    QTest::newRow("N12") << "N12" << "业务员销量汇总表";
    QTest::newRow("N16") << "N16" << "修改记录";
    QTest::newRow("N14") << "N14" << "帮助";
}

// Triggers each command with a table in which no window is built, and expects one plain notice and
// no ending of the program.
void TestMainWindow::unfinishedCommandsSayso()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, caption);
    // A program whose window libraries are not built yet: every row says so.
    constexpr WindowTable nothingBuilt = {{
        notBuiltYet(WindowCommand::GoodsCategories), notBuiltYet(WindowCommand::Goods),
        notBuiltYet(WindowCommand::Customers), notBuiltYet(WindowCommand::Salespersons),
        notBuiltYet(WindowCommand::Invoice), notBuiltYet(WindowCommand::SalesList),
        notBuiltYet(WindowCommand::CustomerSummary), notBuiltYet(WindowCommand::GoodsSummary),
        notBuiltYet(WindowCommand::SalespersonSummary), notBuiltYet(WindowCommand::History),
        notBuiltYet(WindowCommand::Help),
    }};
    // Checked by the compiler: a table that lacks a command or names one twice does not build.
    static_assert(coversEveryCommandOnce(nothingBuilt));
    // Replaces the window table of this MainForm only; the next case gets a new main window from
    // init().
    MainForm->registerWindows(nothingBuilt);
    auto *action = MainForm->findChild<QAction *>(menuItem);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    action->trigger();
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().first().kind, Dialogs::Kind::Plain);
    QCOMPARE(m_recorder->shown().first().caption, QCoreApplication::applicationName());
    QCOMPARE(m_recorder->shown().first().text, QStringLiteral("未完成"));
    QVERIFY(!ApplicationEnd::ending());
}

void TestMainWindow::aboutAndPrinterSetupShowTheirDialogs()
{
    showMainForm();
    // -1 is neither Accepted nor Rejected, so it shows if the dialog never finished.
    int aboutResult = -1;
    // Queued before the trigger, which blocks until the About window is closed.
    QTimer::singleShot(0, AboutBox, [] { QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton); });
    connect(AboutBox, &QDialog::finished, this, [&](int result) { aboutResult = result; });
    MainForm->HelpAboutItem->trigger();
    QCOMPARE(aboutResult, int(QDialog::Accepted));
    QVERIFY(!AboutBox->isVisible());

    bool printDialogShown = false;
    QTimer::singleShot(0, MainForm, [&] {
        // The cast gives null when no modal window is open or it is of another class, and then the
        // check after the trigger fails.
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        printDialogShown = dialog != nullptr;
        if (dialog)
            dialog->reject();
    });
    MainForm->FileNewItem->trigger();
    QVERIFY(printDialogShown);
}

void TestMainWindow::navigationPanelAndSplitterAsDesigned()
{
    showMainForm();
    // The splitter between the panel and the child-window area is 3 pixels.
    const int gap = MainForm->MdiArea->geometry().left() - MainForm->Panel1->geometry().right() - 1;
    // QRect::right() is the last pixel inside the panel, so the extra 1 is taken off to count the
    // pixels between: a right edge at 149 and a left edge at 153 give 153 - 149 - 1 = 3.
    QCOMPARE(gap, 3);
    // Every navigation label shows its whole caption inside the panel.
    for (QLabel *label : MainForm->navigationLabels()) {
        const QFontMetrics metrics(label->font());
        // Measured with the label's own font, so a font change that would cut off a caption fails
        // here.
        QVERIFY2(label->width() >= metrics.horizontalAdvance(label->text()), qPrintable(label->text()));
        // The labels sit in inner panels, so their corner is first converted to Panel1's
        // coordinates. contentsRect() leaves out the panel's frame, which a label must not cover.
        const QRect inPanel(label->mapTo(MainForm->Panel1, QPoint(0, 0)), label->size());
        QVERIFY2(MainForm->Panel1->contentsRect().contains(inPanel), qPrintable(label->text()));
    }
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
