/*
 * Builds the console window in code and keeps its client list in step with the registry by row
 * number. The constructor lays out texts, list and menu, copies the entries already registered,
 * then follows the registry's added and removed signals. Menu items lead to the N_ slots, which
 * open windows owned elsewhere or ask the window to close. Every way of closing ends in
 * closeEvent(), where the operator can still refuse.
 */
#include "TFrmmain.h"

#include "CommandGuard.h"
#include "Dialogs.h"
#include "SharedTexts.h"
#include "TFrmabout.h"
#include "TFrmuser.h"
#include "UiLook.h"
#include "WindowLook.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kClientWidth = 579;
constexpr int kClientHeight = 329;
constexpr int kListPanelHeight = 161;

QLabel *makeText(const QString &objectName, const QString &text, int pointSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(WindowLook::songTi(pointSize));
    // Each text is one line of the window, as designed; a wrap would push its last
    // characters onto a line of their own.
    label->setWordWrap(false);
    return label;
}
} // namespace

TFrmmain::TFrmmain(ConnectionRegistry &registry, QWidget *parent)
    : QMainWindow(parent, WindowLook::fixedFrameFlags(Qt::Window)), m_registry(registry)
{
    // Registers the icon resources first; the ":/server/ui/icons/" paths used below and in
    // addMenuItem() resolve only after that.
    uilook::loadIcons();
    setObjectName(QStringLiteral("Frmmain"));
    setWindowTitle(QStringLiteral("三层销售服务器"));
    setWindowIcon(QIcon(QStringLiteral(":/server/ui/icons/server.png")));
    setFont(WindowLook::songTi(9));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(kClientWidth, kClientHeight);
    WindowLook::setBackground(client, uilook::consoleBackground());
    // buildTexts() and buildConnectionList() fetch this layout back from the widget with an
    // unchecked cast, so it has to be a QVBoxLayout and has to exist before they are called.
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(6);
    buildTexts(client);
    // The stretch takes up the spare height, which keeps the texts at the top and the list panel
    // at the bottom edge.
    layout->addStretch(1);
    buildConnectionList(client);
    setCentralWidget(client);

    buildMenu();
    // Done after buildMenu(), because the menu bar's height depends on its items. The height is
    // added to the client area's: a bar of 22 would make the window 329 + 22 = 351 high.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    uilook::fixAndCentre(this);

    // Rows already in the registry (none at a normal start), then every change.
    const QList<ClientEntry> entries = m_registry.entries();
    // Ascending order matters: each entry is inserted at its own index, so the list must already
    // hold the rows before it.
    for (int row = 0; row < entries.size(); ++row)
        addRow(entries.at(row), row);
    connect(&m_registry, &ConnectionRegistry::userAdded, this, &TFrmmain::addRow);
    connect(&m_registry, &ConnectionRegistry::userRemoved, this,
            [this](const ClientEntry &, int row) { removeRow(row); });
}

TFrmmain::~TFrmmain() = default;

void TFrmmain::buildTexts(QWidget *client)
{
    auto *layout = static_cast<QVBoxLayout *>(client->layout());
    Label1 = makeText(QStringLiteral("Label1"), QStringLiteral("欢迎使用Varnex软件"), 16, client);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(Label1);
    layout->addSpacing(6);

    // Adds a label below the previous ones, so the order of the calls is the order on screen. The
    // left margin of 4 keeps the text off the window's edge, as the layout itself has no side
    // margins.
    auto addLeftAligned = [&](QLabel *label) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(label);
    };
    Label2 = makeText(QStringLiteral("Label2"),
                      QStringLiteral("注意：在服务器端必须先启动scktsrvr程序，否则客户端连接不上服务器。"), 9, client);
    addLeftAligned(Label2);
    Label3 = makeText(QStringLiteral("Label3"),
                      QStringLiteral("使用时，可以先启动本服务器的程序。也可以不启动，当客户端运行时，本服务器程序会自动启动。"),
                      10, client);
    addLeftAligned(Label3);
    Label4 = makeText(QStringLiteral("Label4"), QStringLiteral("但是，当有客户端未退出前，请不要关闭本服务器程序。"), 10,
                      client);
    addLeftAligned(Label4);
}

// Builds a flat, read-only table from a tree widget: no root decoration, no expanding, whole rows
// selected one at a time. The column order must match the order of the texts in addRow().
void TFrmmain::buildConnectionList(QWidget *client)
{
    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setFixedSize(kClientWidth, kListPanelHeight);
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 2);

    ListView = new QTreeWidget(Panel1);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setAccessibleName(QStringLiteral("已连接的客户端"));
    ListView->setColumnCount(4);
    ListView->setHeaderLabels({QStringLiteral("主机名"), QStringLiteral("IP地址"), QStringLiteral("用户姓名"),
                               QStringLiteral("开始连接时间")});
    // The widths add up to 450, while the panel offers 579 - 4 = 575 inside its margins. With the
    // last section not stretched, the remainder stays as empty header to the right.
    const int widths[] = {100, 100, 100, 150};
    for (int column = 0; column < 4; ++column)
        ListView->setColumnWidth(column, widths[column]);
    ListView->header()->setStretchLastSection(false);
    // The header's part right of the last column is painted in the palette's window
    // colour, which the console sets to its own; keep it the header's colour.
    QPalette headerPalette = ListView->header()->palette();
    headerPalette.setColor(QPalette::Window, headerPalette.color(QPalette::Button));
    ListView->header()->setPalette(headerPalette);
    ListView->setRootIsDecorated(false);
    ListView->setItemsExpandable(false);
    ListView->setUniformRowHeights(true);
    ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView->setAllColumnsShowFocus(true);
    panelLayout->addWidget(ListView);

    static_cast<QVBoxLayout *>(client->layout())->addWidget(Panel1);
}

void TFrmmain::buildMenu()
{
    menuBar()->setStyleSheet(uilook::flatMenuStyleSheet());
    QMenu *file = menuBar()->addMenu(QStringLiteral("[文件]"));
    file->setObjectName(QStringLiteral("N1"));
    addMenuItem(file, QStringLiteral("N2"), QStringLiteral("操作员设置"), QStringLiteral("operators"),
                &TFrmmain::N_operatorsClick);
    file->addSeparator();
    addMenuItem(file, QStringLiteral("N3"), QStringLiteral("退出"), QStringLiteral("exit"), &TFrmmain::N_exitClick);
    QMenu *about = menuBar()->addMenu(QStringLiteral("[关于]"));
    about->setObjectName(QStringLiteral("N4"));
    addMenuItem(about, QStringLiteral("N5"), QStringLiteral("帮助"), QStringLiteral("help"), &TFrmmain::N_helpClick);
    addMenuItem(about, QStringLiteral("N6"), QStringLiteral("关于"), QStringLiteral("about"), &TFrmmain::N_aboutClick);
}

// Adds one command to a menu. The icon argument is a bare name: "exit" becomes
// ":/server/ui/icons/exit.png". The handler is connected through connectCommand() rather than a
// plain connect(), so a new item should be added here too.
QAction *TFrmmain::addMenuItem(QMenu *menu, const QString &objectName, const QString &caption, const QString &icon,
                               void (TFrmmain::*handler)())
{
    QAction *action = menu->addAction(QIcon(QStringLiteral(":/server/ui/icons/%1.png").arg(icon)), caption);
    action->setObjectName(objectName);
    // Overrides platforms and styles that hide icons in menus by default.
    action->setIconVisibleInMenu(true);
    connectCommand(action, &QAction::triggered, this, handler);
    return action;
}

// The row comes from the registry and is used as the position in the list. Nothing may sort or
// filter the list, or later removals would hit the wrong client.
void TFrmmain::addRow(const ClientEntry &entry, int row)
{
    auto *item = new QTreeWidgetItem({entry.host, entry.ip, entry.useralias, entry.conntime});
    ListView->insertTopLevelItem(row, item);
}

void TFrmmain::removeRow(int row)
{
    // takeTopLevelItem() hands the item over to the caller, hence the delete. With rows A, B and
    // C, removing row 1 leaves C at row 1, which is the number its own removal must then carry. A
    // row out of range yields null, and deleting null does nothing.
    delete ListView->takeTopLevelItem(row);
}

void TFrmmain::N_operatorsClick()
{
    // The pointer stays null until setOperatorWindow() is called; until then the command does
    // nothing. exec() returns when the window is closed, and the same window is used again next
    // time.
    if (m_frmuser)
        m_frmuser->exec();
}

void TFrmmain::N_exitClick()
{
    // Goes through closeEvent(), so leaving by the menu asks the same question as the close box.
    close();
}

void TFrmmain::N_helpClick()
{
    Dialogs::showMessage(QStringLiteral("不好意思，以后再做了"), this);
}

void TFrmmain::N_aboutClick()
{
    if (m_frmabout)
        m_frmabout->exec();
}

// Decides whether the console may close. A refusal ignores the event and returns before the
// signal, so no client connection is ended for a console that stays open.
void TFrmmain::closeEvent(QCloseEvent *event)
{
    if (!Dialogs::confirm(texts::promptCaption(), QStringLiteral("请确认客户端已退出"), this)) {
        event->ignore();
        return;
    }
    // Directly connected slots finish before accept() is reached, while the window still exists.
    emit closeConfirmed();
    event->accept();
}
