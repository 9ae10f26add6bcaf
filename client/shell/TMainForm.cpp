/*
 * Builds the application's main window and routes its commands. The menu actions are the centre:
 * navigation labels trigger those same actions, and registerWindows later ties the window commands
 * to the handlers of a table. That fixes the order of construction, with the menu before the
 * navigation panel that refers to its actions, and the tool bar before the first update of the
 * window buttons. An event filter serves the labels, their panel and the child area. The first
 * show queues the login, and closing asks for confirmation, signs the user off and ends the
 * application.
 */
#include "TMainForm.h"
#include "SharedTexts.h"

#include "ApplicationEnd.h"
#include "CommandGuard.h"
#include "Dialogs.h"
#include "EditActions.h"
#include "Error.h"
#include "LoginFlow.h"
#include "MdiArrangement.h"
#include "OpenChildForm.h"
#include "ProcessPrinter.h"
#include "ServerCalls.h"
#include "ShellImages.h"
#include "ShellLook.h"
#include "SocketConnection.h"
#include "TAboutBox.h"
#include "TFrmchangepassword.h"
#include "WelcomeBanner.h"
#include "WindowLook.h"
#include "WindowTable.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

TMainForm *MainForm = nullptr;

namespace {

const QString NotFinished = QStringLiteral("未完成");

// Adds an item with its icon; the menu owns the returned action, so callers only keep the pointer.
// The status text is optional and stays empty when left out.
QAction *menuItem(QMenu *menu, const QString &name, const QString &caption, int image,
                  const QString &statusText = {})
{
    QAction *action = menu->addAction(ShellImages::mainImage(image), caption);
    action->setObjectName(name);
    action->setStatusTip(statusText);
    return action;
}

QAction *separator(QMenu *menu, const QString &name)
{
    QAction *action = menu->addSeparator();
    action->setObjectName(name);
    return action;
}

// The hint serves as both the action's text and its tool tip. The owner deletes the action, and
// without a shortcut argument an empty key sequence is set, which means none.
QAction *toolAction(QObject *owner, const QString &name, const QString &hint, const QString &statusText,
                    int image, const QKeySequence &shortcut = {})
{
    auto *action = new QAction(ShellImages::mainImage(image), hint, owner);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(statusText);
    action->setShortcut(shortcut);
    return action;
}

QLabel *bandLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QFrame *panel(QWidget *parent, const QString &name)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    return frame;
}

void lowerInnerBevel(QFrame *frame)
{
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);
}

} // namespace

// The steps depend on each other: buildNavigationPanel takes actions made by buildMenu, and
// updateWindowActions needs both the tool bar's actions and MdiArea. Keep this order when adding
// parts.
TMainForm::TMainForm(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(texts::productName());
    setWindowIcon(ShellImages::programIcon());
    setFont(WindowLook::songTi(9));
    resize(812, 612); // the restored size; the window opens maximised

    SocketConnection1 = new SocketConnection(this);
    SocketConnection1->setObjectName(QStringLiteral("SocketConnection1"));

    buildMenu();
    buildToolBar();

    auto *centre = new QWidget(this);
    auto *column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildInformationBand());

    Splitter1 = new QSplitter(Qt::Horizontal, centre);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // Together with the panel's minimum width of 40 this lets the operator narrow the navigation
    // panel but not drag it shut.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(buildNavigationPanel());
    MdiArea = new QMdiArea(Splitter1);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    MdiArea->setBackground(QColor(254, 210, 167));
    MdiArea->setAccessibleName(windowTitle());
    Splitter1->addWidget(MdiArea);
    // Extra width goes to the child area when the window grows; the navigation panel keeps its
    // own.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The starting widths add up to the restored width: 153 for the panel, 3 for the handle and
    // 656 for the child area.
    Splitter1->setSizes({153, 812 - 153 - 3});
    column->addWidget(Splitter1, 1);
    setCentralWidget(centre);
    // Registers the area with ChildForms; the destructor takes it back.
    ChildForms::setChildArea(MdiArea);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);

    // The window actions follow the child windows as they come and go.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TMainForm::updateWindowActions);
    // Child windows are children of the area's viewport, not of the area itself, so the filter has
    // to sit there to see them added and removed.
    MdiArea->viewport()->installEventFilter(this);
    // Sets the starting state, since no activation or child event has arrived yet.
    updateWindowActions();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The banner moves one step per tick, which is between six and seven steps a second.
    Timer1->setInterval(150);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();
}

// Each global pointer is cleared only if it still refers to this window, so destroying an old form
// cannot wipe out the registration of a newer one. MdiArea still exists here, because Qt deletes
// child widgets after this body has run.
TMainForm::~TMainForm()
{
    if (MainForm == this)
        MainForm = nullptr;
    if (ChildForms::childArea() == MdiArea)
        ChildForms::setChildArea(nullptr);
}

// Creates the menus and connects the four commands this class handles itself. The remaining items
// get their handlers in registerWindows. Go by captions and handlers rather than names:
// FileNewItem opens the print dialog and FileOpenItem ends the application.
void TMainForm::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setFont(WindowLook::songTi(9));
    MainMenu1->setStyleSheet(ShellLook::menuStyleSheet());
    setMenuBar(MainMenu1);

    File1 = MainMenu1->addMenu(QStringLiteral("[文件]"));
    File1->setObjectName(QStringLiteral("File1"));
    File1->menuAction()->setStatusTip(QStringLiteral("File related commands"));
    FileNewItem = menuItem(File1, QStringLiteral("FileNewItem"), QStringLiteral("打印设置"), 14,
                           QStringLiteral("Create a new file"));
    N1 = separator(File1, QStringLiteral("N1"));
    N15 = menuItem(File1, QStringLiteral("N15"), QStringLiteral("更改口令"), 13);
    FileOpenItem = menuItem(File1, QStringLiteral("FileOpenItem"), QStringLiteral("退出"), 5,
                            QStringLiteral("Open a file"));

    N2 = MainMenu1->addMenu(QStringLiteral("[基础信息设置]"));
    N2->setObjectName(QStringLiteral("N2"));
    N6 = menuItem(N2, QStringLiteral("N6"), QStringLiteral("存货分类档案"), 1);
    N3 = menuItem(N2, QStringLiteral("N3"), QStringLiteral("存货档案"), 2);
    N4 = menuItem(N2, QStringLiteral("N4"), QStringLiteral("客户档案"), 10);
    N5 = menuItem(N2, QStringLiteral("N5"), QStringLiteral("业务员档案"), 15);

    N7 = MainMenu1->addMenu(QStringLiteral("[销售]"));
    N7->setObjectName(QStringLiteral("N7"));
    N8 = menuItem(N7, QStringLiteral("N8"), QStringLiteral("销售开票 "), 1);
    N9 = separator(N7, QStringLiteral("N9"));
    N10 = menuItem(N7, QStringLiteral("N10"), QStringLiteral("销售单列表"), 10);
    N11 = menuItem(N7, QStringLiteral("N11"), QStringLiteral("客户销量汇总表"), 15);
    N13 = menuItem(N7, QStringLiteral("N13"), QStringLiteral("存货销量汇总表"), 15);
    N12 = menuItem(N7, QStringLiteral("N12"), QStringLiteral("业务员销量汇总表"), 16);
    N16 = menuItem(N7, QStringLiteral("N16"), QStringLiteral("修改记录"), 10);

    Help1 = MainMenu1->addMenu(QStringLiteral("[帮助]"));
    Help1->setObjectName(QStringLiteral("Help1"));
    Help1->menuAction()->setStatusTip(QStringLiteral("Help topics"));
    N14 = menuItem(Help1, QStringLiteral("N14"), QStringLiteral("帮助"), 13);
    HelpAbout1 = menuItem(Help1, QStringLiteral("HelpAbout1"), QStringLiteral("关于"), 15,
                          QStringLiteral("显示本软件的名称、版本和作者"));
    // A second pointer to the same action, so a change made through one shows through the other.
    HelpAboutItem = HelpAbout1;

    // Each menu's action receives the menu's own object name, so both can be looked up under one
    // name.
    for (QMenu *menu : {File1, N2, N7, Help1}) {
        menu->setFont(WindowLook::songTi(9));
        menu->menuAction()->setObjectName(menu->objectName());
    }

    connectCommand(FileNewItem, &QAction::triggered, this, &TMainForm::FileNewItemClick);
    connectCommand(N15, &QAction::triggered, this, &TMainForm::N15Click);
    connectCommand(FileOpenItem, &QAction::triggered, this, &TMainForm::FileOpenItemClick);
    connectCommand(HelpAbout1, &QAction::triggered, this, &TMainForm::HelpAbout1Execute);
}

// Creates the actions first and then their buttons. The three edit actions are handed to
// EditActions, while the three window actions are connected here and switched on and off by
// updateWindowActions.
void TMainForm::buildToolBar()
{
    ToolBar2 = new QToolBar(this);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setWindowTitle(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedHeight(30);
    ToolBar2->setMovable(false);
    ToolBar2->setFloatable(false);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, ToolBar2);

    FileNew1 = toolAction(this, QStringLiteral("FileNew1"), QStringLiteral("New"),
                          QStringLiteral("Create a new file"), 6, QKeySequence(Qt::CTRL | Qt::Key_N));
    FileOpen1 = toolAction(this, QStringLiteral("FileOpen1"), QStringLiteral("Open"),
                           QStringLiteral("Open a file"), 7, QKeySequence(Qt::CTRL | Qt::Key_O));
    FileSave1 = toolAction(this, QStringLiteral("FileSave1"), QStringLiteral("Save"),
                           QStringLiteral("Save current file"), 8, QKeySequence(Qt::CTRL | Qt::Key_S));
    // No handler stands behind them: shown, but disabled.
    for (QAction *idle : {FileNew1, FileOpen1, FileSave1})
        idle->setEnabled(false);
    EditCut1 = toolAction(this, QStringLiteral("EditCut1"), QStringLiteral("Cut"),
                          QStringLiteral("Cuts the selection and puts it on the Clipboard"), 0,
                          QKeySequence(Qt::CTRL | Qt::Key_X));
    EditCopy1 = toolAction(this, QStringLiteral("EditCopy1"), QStringLiteral("Copy"),
                           QStringLiteral("Copies the selection and puts it on the Clipboard"), 1,
                           QKeySequence(Qt::CTRL | Qt::Key_C));
    EditPaste1 = toolAction(this, QStringLiteral("EditPaste1"), QStringLiteral("Paste"),
                            QStringLiteral("Inserts Clipboard contents"), 2, QKeySequence(Qt::CTRL | Qt::Key_V));
    WindowCascade1 = toolAction(this, QStringLiteral("WindowCascade1"), QStringLiteral("Cascade"),
                                QStringLiteral("Cascade"), 17);
    WindowTileHorizontal1 = toolAction(this, QStringLiteral("WindowTileHorizontal1"),
                                       QStringLiteral("Tile Horizontally"), QStringLiteral("Tile Horizontally"), 15);
    WindowTileVertical1 = toolAction(this, QStringLiteral("WindowTileVertical1"), QStringLiteral("Tile Vertically"),
                                     QStringLiteral("Tile Vertically"), 16);

    // The tool bar makes the button itself when an action is added, so widgetForAction can find it
    // only after addAction. The buttons show icons alone, hence the tool tip as accessible name.
    auto addButton = [this](QAction *action, const QString &name) {
        ToolBar2->addAction(action);
        auto *button = qobject_cast<QToolButton *>(ToolBar2->widgetForAction(action));
        button->setObjectName(name);
        button->setAccessibleName(action->toolTip());
        return button;
    };
    ToolButton9 = addButton(FileNew1, QStringLiteral("ToolButton9"));
    ToolButton1 = addButton(FileOpen1, QStringLiteral("ToolButton1"));
    ToolButton2 = addButton(FileSave1, QStringLiteral("ToolButton2"));
    ToolBar2->addSeparator()->setObjectName(QStringLiteral("ToolButton3"));
    ToolButton4 = addButton(EditCut1, QStringLiteral("ToolButton4"));
    ToolButton5 = addButton(EditCopy1, QStringLiteral("ToolButton5"));
    ToolButton6 = addButton(EditPaste1, QStringLiteral("ToolButton6"));
    ToolBar2->addSeparator()->setObjectName(QStringLiteral("ToolButton7"));
    ToolButton8 = addButton(WindowCascade1, QStringLiteral("ToolButton8"));
    ToolButton10 = addButton(WindowTileHorizontal1, QStringLiteral("ToolButton10"));
    ToolButton11 = addButton(WindowTileVertical1, QStringLiteral("ToolButton11"));

    m_editActions = new EditActions(EditCut1, EditCopy1, EditPaste1, this);
    connect(WindowCascade1, &QAction::triggered, this, [this] { MdiArrangement::cascade(MdiArea); });
    connect(WindowTileHorizontal1, &QAction::triggered, this,
            [this] { MdiArrangement::tileHorizontally(MdiArea); });
    connect(WindowTileVertical1, &QAction::triggered, this, [this] { MdiArrangement::tileVertically(MdiArea); });
}

// Lays five text labels out in three lines, two in each of the first two and one in the last. The
// stretch at the end of a line keeps its labels together on the left.
QFrame *TMainForm::buildInformationBand()
{
    Panel2 = panel(this, QStringLiteral("Panel2"));
    Panel2->setFixedHeight(83);
    lowerInnerBevel(Panel2);
    WindowLook::setBackground(Panel2, QColor(167, 150, 233));
    Label11 = bandLabel(Panel2, QStringLiteral("Label11"),
                        QStringLiteral("本软件为一个示范软件：Varnex管理系统。采用三层结构。数据库为access2000。"));
    Label12 = bandLabel(Panel2, QStringLiteral("Label12"),
                        QStringLiteral("可运行在局域网(intranet)或者广域网(internet)中。"));
    Label13 = bandLabel(Panel2, QStringLiteral("Label13"),
                        QStringLiteral("功能上只是完成销售管理的基本功能：1，可设置客户，业务员，存货档案。2，销售开票。"));
    Label14 = bandLabel(Panel2, QStringLiteral("Label14"), QStringLiteral("3，销售开票的统计以及客户的销售业绩统计。"));
    Label15 = bandLabel(Panel2, QStringLiteral("Label15"),
                        QStringLiteral("由于本软件出于示范的目的，所以采用的是access2000数据库，如果客户端太多会出现不稳定的现象。如果想实际应用，必须采用大型数据库。"));

    auto *lines = new QVBoxLayout(Panel2);
    lines->setContentsMargins(12, 8, 12, 8);
    lines->setSpacing(6);
    const QList<QList<QLabel *>> rows{{Label11, Label12}, {Label13, Label14}, {Label15}};
    for (const QList<QLabel *> &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        for (QLabel *label : row)
            line->addWidget(label);
        line->addStretch(1);
        lines->addLayout(line);
    }
    return Panel2;
}

// Stacks the banner's panel above the fixed navigation panel. Must run after buildMenu, because
// each navigation pair stores the menu action it will trigger.
QFrame *TMainForm::buildNavigationPanel()
{
    Panel1 = panel(this, QStringLiteral("Panel1"));
    Panel1->setMinimumWidth(40);
    lowerInnerBevel(Panel1);
    WindowLook::setBackground(Panel1, QColor(215, 215, 255));
    // The bevel is the only border: the parts fill the panel's contents, so the longest
    // navigation caption (left 73, six characters of 13 pixels) ends at its edge.
    auto *stack = new QVBoxLayout(Panel1);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // The upper part takes whatever height the lower part leaves; the banner climbs in it.
    Panel4 = panel(Panel1, QStringLiteral("Panel4"));
    Label1 = new QLabel(QStringLiteral("欢迎使用Merido软件"), Panel4);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Placed by hand, as Panel4 has no layout: a layout would put the label back whenever it ran
    // and undo the moves of Timer1Timer.
    Label1->setGeometry(24, 40, Label1->sizeHint().width(), WelcomeBannerHeight);
    stack->addWidget(Panel4, 1);

    Panel3 = panel(Panel1, QStringLiteral("Panel3"));
    // The same 375 is used for the height of the side strip's label and picture below; change them
    // together.
    Panel3->setFixedHeight(375);
    Panel3->setMouseTracking(true); // hover over its bare surface resets the labels
    Panel3->installEventFilter(this);
    stack->addWidget(Panel3);

    Image1 = new QLabel(Panel3);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 31, 375);
    Image1->setPixmap(ShellImages::sideStrip(375));
    Image1->setAttribute(Qt::WA_NoMousePropagation); // a picture, not the panel's surface

    Label2 = addNavigationPair(0, QStringLiteral("更改口令"), 20, N15);
    Label3 = addNavigationPair(1, QStringLiteral("存货档案"), 72, N3);
    Label4 = addNavigationPair(2, QStringLiteral("客户档案"), 125, N4);
    Label5 = addNavigationPair(3, QStringLiteral("业务员档案"), 177, N5);
    Label6 = addNavigationPair(4, QStringLiteral("销售开票 "), 230, N8);
    Label7 = addNavigationPair(5, QStringLiteral("销售单列表"), 290, N10);
    Label8 = addNavigationPair(6, QStringLiteral("客户销量汇总"), 343, N11);
    return Panel1;
}

QLabel *TMainForm::addNavigationPair(int index, const QString &caption, int labelTop, QAction *runs)
{
    auto *icon = new QLabel(Panel3);
    icon->setObjectName(QStringLiteral("Image%1").arg(index + 2));
    icon->setPixmap(ShellImages::navigationIcon(index));
    icon->setGeometry(37, labelTop - 9, 32, 32);
    icon->setAttribute(Qt::WA_NoMousePropagation); // icons neither act nor reset the labels
    // Seven slots, so index must lie between 0 and 6; another row needs a further member and an
    // entry here.
    QLabel **iconMembers[] = {&Image2, &Image3, &Image4, &Image5, &Image6, &Image7, &Image8};
    *iconMembers[index] = icon;

    auto *label = new QLabel(caption, Panel3);
    label->setObjectName(QStringLiteral("Label%1").arg(index + 2));
    label->setFont(WindowLook::songTi(10));
    label->setGeometry(73, labelTop, label->sizeHint().width(), 14);
    // Without tracking, moves would arrive only while a button is held down, and hovering would
    // not highlight the label.
    label->setMouseTracking(true);
    // Keeps the label's mouse events from reaching Panel3, where a move would clear the highlight
    // just set.
    label->setAttribute(Qt::WA_NoMousePropagation);
    label->installEventFilter(this);
    label->setAccessibleName(caption);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    // eventFilter finds the action through this list; a label missing from it would not react to
    // the mouse.
    m_navigation.append({label, runs});
    return label;
}

// Maps a window command to its menu item. The switch has no default, so a new command needs its
// own case; a value without one yields null, which registerWindows would pass on unchecked.
QAction *TMainForm::commandItem(WindowCommand command) const
{
    switch (command) {
    case WindowCommand::GoodsCategories: return N6;
    case WindowCommand::Goods: return N3;
    case WindowCommand::Customers: return N4;
    case WindowCommand::Salespersons: return N5;
    case WindowCommand::Invoice: return N8;
    case WindowCommand::SalesList: return N10;
    case WindowCommand::CustomerSummary: return N11;
    case WindowCommand::GoodsSummary: return N13;
    case WindowCommand::SalespersonSummary: return N12;
    case WindowCommand::History: return N16;
    case WindowCommand::Help: return N14;
    }
    return nullptr;
}

// Connects the window commands to the table's handlers. A second call throws, because connecting
// again would run each handler twice per click. The flag is set before the loop, so a call that
// fails halfway cannot be repeated either. Rows without an open function show the "未完成" message
// instead, and items with no row get no handler here.
void TMainForm::registerWindows(const WindowTable &table)
{
    if (m_windowsRegistered)
        throw AppError(QStringLiteral("主窗口的窗口命令已经登记过了。"));
    m_windowsRegistered = true;
    for (const WindowRow &row : table) {
        QAction *item = commandItem(row.command);
        if (row.open)
            connectCommand(item, &QAction::triggered, this, row.open);
        else
            connectCommand(item, &QAction::triggered, this, &TMainForm::NotFinishedClick);
    }
}

QList<QLabel *> TMainForm::navigationLabels() const
{
    QList<QLabel *> labels;
    for (const auto &[label, action] : m_navigation)
        labels.append(label);
    return labels;
}

// Null means the label is not a navigation label; eventFilter relies on that to leave other
// widgets alone.
QAction *TMainForm::menuItemOf(const QLabel *navigationLabel) const
{
    for (const auto &[label, action] : m_navigation) {
        if (label == navigationLabel)
            return action;
    }
    return nullptr;
}

// Switches underline, colour and cursor together. Switching off takes the text colour from the
// application's palette and gives the cursor back to the parent, and repeating either state does
// no harm.
void TMainForm::highlightNavigationLabel(QLabel *label, bool on)
{
    QFont font = label->font();
    font.setUnderline(on);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     on ? QColor(0, 0, 255) : QApplication::palette().color(QPalette::WindowText));
    label->setPalette(palette);
    if (on)
        label->setCursor(Qt::PointingHandCursor);
    else
        label->unsetCursor();
}

// Handles three sources in turn: the child area's viewport, the bare navigation panel and the
// navigation labels. Returning false lets an event go on to its widget, while true ends it here.
// The null check on MdiArea is needed because the panel and its labels install this filter before
// the area is created.
bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (MdiArea && watched == MdiArea->viewport()) {
        // The update waits for the event loop, because these events arrive while the child is
        // still being added or removed and a check made at once could see a half-finished state.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved)
            QTimer::singleShot(0, this, &TMainForm::updateWindowActions);
        return false;
    }
    if (watched == Panel3 && event->type() == QEvent::MouseMove) {
        // Only the panel's bare surface resets; labels and icons keep their moves.
        for (QLabel *label : navigationLabels())
            highlightNavigationLabel(label, false);
        return false;
    }
    // Panel3 is no QLabel, so its other events leave label null and fall through to the base
    // class.
    auto *label = qobject_cast<QLabel *>(watched);
    QAction *runs = label ? menuItemOf(label) : nullptr;
    if (!runs)
        return QMainWindow::eventFilter(watched, event);
    if (event->type() == QEvent::MouseMove) {
        highlightNavigationLabel(label, true);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // Qt delivers the release to the widget where the press began, even if the pointer has
        // left it. The rectangle test therefore lets the operator cancel by dragging off: on a
        // label 14 pixels high, a release at y 20 runs nothing.
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()))
            runs->trigger(); // exactly as if the menu item had been chosen
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Cascade and tile are enabled only while there are windows to arrange. Runs at construction, on
// each change of the active child window, and after children are added to or removed from the
// viewport.
void TMainForm::updateWindowActions()
{
    const bool any = MdiArrangement::hasArrangeableWindows(MdiArea);
    for (QAction *action : {WindowCascade1, WindowTileHorizontal1, WindowTileVertical1})
        action->setEnabled(any);
}

// A window receives further show events, for instance after being hidden, so the flag limits the
// login to the first one. m_loginOnFirstShow is read only at that moment; changing it later has no
// effect.
void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    // Queued so that showEvent returns before the login flow starts, instead of the flow running
    // inside the event that is still showing the window.
    if (m_loginOnFirstShow)
        QMetaObject::invokeMethod(this, [this] { runCommand(this, [this] { FormShow(); }); }, Qt::QueuedConnection);
}

void TMainForm::FormShow()
{
    LoginFlow::run(*this);
}

// The question comes before anything is touched, so a refusal leaves the window and its connection
// as they were. After a yes the window closes whether or not the sign-off succeeds.
void TMainForm::closeEvent(QCloseEvent *event)
{
    if (!Dialogs::confirm(texts::promptCaption(), QStringLiteral("请确认是否退出本系统"), this)) {
        event->ignore();
        return;
    }
    // The server lists this client until told otherwise; a failure here must not keep
    // the program from ending. A server that lost the link lists it no more: no new
    // login just to say goodbye.
    SocketConnection1->setLoginRenewal({});
    if (SocketConnection1->connected()) {
        try {
            ServerCalls::delUser(*SocketConnection1, identity);
        } catch (const std::exception &) {
        }
    }
    event->accept();
    ApplicationEnd::endApplication();
}

// The dialog is temporary, but it works on the printer shared by the whole process, so the choice
// outlives it.
void TMainForm::FileNewItemClick()
{
    QPrintDialog ps(&processPrinter(), this);
    ps.setObjectName(QStringLiteral("ps"));
    ps.setOption(QAbstractPrintDialog::PrintToFile, true);
    ps.exec(); // on OK the dialog has written its choice into the process's printer
}

// Reached from the menu and from the first navigation label alike. Does nothing while the dialog
// has not been created; otherwise exec() blocks here until it is closed.
void TMainForm::N15Click()
{
    if (Frmchangepassword)
        Frmchangepassword->exec();
}

void TMainForm::FileOpenItemClick()
{
    ApplicationEnd::endApplication();
}

void TMainForm::NotFinishedClick()
{
    Dialogs::showMessage(NotFinished, this);
}

void TMainForm::HelpAbout1Execute()
{
    if (AboutBox)
        AboutBox->exec();
}

// The label's own position is the only state of the animation: each tick works out the next top
// from the current one, starting at 40. Reading the panel's height every time lets the banner
// follow a resized window.
void TMainForm::Timer1Timer()
{
    Label1->move(Label1->x(), nextBannerTop(Label1->y(), Panel4->height()));
}
