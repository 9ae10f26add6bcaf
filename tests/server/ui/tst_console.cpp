// The server console: its texts and list, the connection list kept in step with the
// registry, the close question, and the start-up wiring with a real server.
#include "Console.h"
#include "ConnectionRegistry.h"
#include "Database.h"
#include "Dialogs.h"
#include "Operators.h"
#include "RawClient.h"
#include "ServerApp.h"
#include "TFrmabout.h"
#include "TFrmmain.h"
#include "TFrmuser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace {
// Joins the four columns of each row with a bar, so a whole list compares as one QStringList and a
// failure prints readable rows. entryFrom takes the same form apart, so test values must not
// contain a bar.
QStringList rowTexts(const QTreeWidget *list)
{
    QStringList rows;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row);
        rows.append(QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(u'|'));
    }
    return rows;
}

ClientEntry entryFrom(const QString &joined)
{
    const QStringList parts = joined.split(u'|');
    return ClientEntry{parts.value(0), parts.value(1), parts.value(2), parts.value(3)};
}

// findChild searches at every depth, so an action owned by a menu inside the bar is found too. The
// lookup goes by object name and does not depend on the caption; it gives null when there is no
// such action.
QAction *menuAction(QMainWindow *window, const QString &objectName)
{
    return window->menuBar()->findChild<QAction *>(objectName);
}
} // namespace

// QTest runs the private slots as tests, with cleanup after each test and each data row. Tests of
// the window alone build a registry and a TFrmmain; tests of the wiring build a server and hand it
// to openConsole. The database file lies in m_dir and is shared by the whole run, so operators
// seeded by one test are still there for the next.
class TestConsole : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void consoleLooksAsSpecified();
    void textsAndFonts_data();
    void textsAndFonts();
    // Borrows the rows of textsAndFonts, so a text added there is checked for its fit on one line
    // as well.
    void textsFitOnOneLine_data() { textsAndFonts_data(); }
    void textsFitOnOneLine();
    void listHeaderBeyondTheColumnsIsNotConsoleColoured();
    void menuItemsHaveIconsAndCaptions_data();
    void menuItemsHaveIconsAndCaptions();
    void helpShowsPlainMessage();
    void aboutBoxShowsSettings();
    void aboutBoxReadsProgramSettingsFile();

    void rowsFromManyThreadsAllArrive();
    void delUserRemovesFirstExactMatch_data();
    void delUserRemovesFirstExactMatch();

    void startUpListensThenShowsOnlyTheConsole();
    void loggedInClientsAppearAndLeave();
    void closeAnsweredNoKeepsEverything_data();
    void closeAnsweredNoKeepsEverything();
    void closeAnsweredYesEndsEveryConnection();

private:
    std::unique_ptr<ServerApp> startServer();
    void seedOperator(const QString &name, const QString &password);

    QTemporaryDir m_dir;
    QString m_databasePath;
    // Owned by hand: made with new in the tests that need a bare registry, deleted in cleanup. It
    // stays null in the tests that run a server.
    ConnectionRegistry *m_registry = nullptr;
    std::unique_ptr<TFrmmain> m_console;
    std::unique_ptr<ConsoleWindows> m_windows;
    std::unique_ptr<ServerApp> m_server;
};

void TestConsole::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Works out the path only; the file comes into being when a test first opens the database.
    m_databasePath = m_dir.filePath(QStringLiteral("sale.db"));
    QCoreApplication::setApplicationName(QStringLiteral("Brontide"));
}

void TestConsole::cleanup()
{
    // Deleting, not closing: a close would ask its question again.
    m_console.reset();
    // Windows go before what they were built from: m_console before m_registry, m_windows before
    // m_server. In the other order a window could still refer to a registry or server that is
    // gone.
    m_windows.reset();
    m_server.reset();
    delete m_registry;
    // Back to null, because the next test may not make a registry, and its cleanup would then
    // delete the same object twice.
    m_registry = nullptr;
}

std::unique_ptr<ServerApp> TestConsole::startServer()
{
    ServerOptions options;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Tests ask port()
    // for the number once the server listens.
    options.port = 0;
    options.listenAddress = QHostAddress::LocalHost;
    options.databasePath = m_databasePath;
    options.loginFailureDelayMs = 0;
    return std::make_unique<ServerApp>(options);
}

// Writes the operator through a connection of its own, released on return. Several tests seed 张三
// into the same file, so this relies on addOrReset accepting a name that already exists.
void TestConsole::seedOperator(const QString &name, const QString &password)
{
    std::unique_ptr<Database> db = Database::open(m_databasePath);
    operators::addOrReset(*db, name, password);
}

// The window is not shown here, so the sizes, colours and widths below must already be set by the
// constructor.
void TestConsole::consoleLooksAsSpecified()
{
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    TFrmmain &console = *m_console;

    QCOMPARE(console.windowTitle(), QStringLiteral("三层销售服务器"));
    // Measured on the central widget, since the window's own height also takes in the menu bar.
    QCOMPARE(console.centralWidget()->size(), QSize(579, 329));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    QCOMPARE(console.minimumSize(), console.maximumSize());
    QVERIFY(!(console.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(console.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(console.windowFlags() & Qt::WindowSystemMenuHint);
    QCOMPARE(console.centralWidget()->palette().color(QPalette::Window), QColor(167, 150, 233));
    QCOMPARE(console.font().pointSize(), 9);
    QCOMPARE(console.font().families().value(0), QStringLiteral("宋体"));

    auto *panel = console.findChild<QFrame *>(QStringLiteral("Panel1"));
    QVERIFY(panel);
    QCOMPARE(panel->height(), 161);
    QCOMPARE(panel->width(), 579);
    QCOMPARE(panel->frameShadow(), QFrame::Sunken);

    QTreeWidget *list = console.listView();
    QCOMPARE(list->objectName(), QStringLiteral("ListView"));
    QCOMPARE(list->columnCount(), 4);
    const QStringList captions{QStringLiteral("主机名"), QStringLiteral("IP地址"), QStringLiteral("用户姓名"),
                               QStringLiteral("开始连接时间")};
    // These add up to 450, less than the 579 of the central widget. The strip of header to the
    // right of the last column is what listHeaderBeyondTheColumnsIsNotConsoleColoured looks at.
    const QList<int> widths{100, 100, 100, 150};
    for (int column = 0; column < 4; ++column) {
        QCOMPARE(list->headerItem()->text(column), captions.at(column));
        QCOMPARE(list->columnWidth(column), widths.at(column));
    }
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(!list->rootIsDecorated());
    QCOMPARE(list->topLevelItemCount(), 0);
}

void TestConsole::textsAndFonts_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::newRow("welcome") << "Label1" << "欢迎使用Varnex软件" << 16;
    QTest::newRow("note") << "Label2" << "注意：在服务器端必须先启动scktsrvr程序，否则客户端连接不上服务器。" << 9;
    QTest::newRow("on demand")
        << "Label3" << "使用时，可以先启动本服务器的程序。也可以不启动，当客户端运行时，本服务器程序会自动启动。" << 10;
    QTest::newRow("warning") << "Label4" << "但是，当有客户端未退出前，请不要关闭本服务器程序。" << 10;
}

// Shows the window first, because label geometry is only settled once the layout has run. Each
// data row builds a new console and checks one label.
void TestConsole::textsAndFonts()
{
    QFETCH(QString, objectName);
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    m_console->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_console.get()));

    auto *label = m_console->findChild<QLabel *>(objectName);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->font().pointSize(), pointSize);
    QVERIFY(label->isVisible());
    // The whole text fits: nothing is cut off at the right or by the list below.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    // geometry() is relative to the parent widget, so this comparison presumes that the label and
    // the panel have the same parent.
    QVERIFY(label->geometry().bottom() < m_console->findChild<QFrame *>(QStringLiteral("Panel1"))->geometry().top());
    // Masks out the vertical part, so only the horizontal alignment counts: centred for Label1,
    // left for the other three.
    const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
    QCOMPARE(horizontal, objectName == QLatin1String("Label1") ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Stricter than textsAndFonts, which accepts a wrapped text as long as its label is high enough.
// Only the object name is fetched from the shared rows; the text is taken from the label itself.
void TestConsole::textsFitOnOneLine()
{
    QFETCH(QString, objectName);
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    m_console->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_console.get()));
    auto *label = m_console->findChild<QLabel *>(objectName);
    QVERIFY(label);
    const QFontMetrics metrics(label->font());
    // The whole text on one line inside the window: no character wraps or is cut.
    QVERIFY2(metrics.horizontalAdvance(label->text()) <= label->contentsRect().width(),
             qPrintable(QStringLiteral("%1 > %2").arg(metrics.horizontalAdvance(label->text()))
                            .arg(label->contentsRect().width())));
    // Two lines would need at least twice the line spacing, so a label lower than that has room
    // for one line.
    QVERIFY(label->height() < 2 * metrics.lineSpacing());
    // right() is x + width - 1, so the largest value allowed is 578, the last pixel column of a
    // 579 wide window.
    QVERIFY(label->geometry().right() < 579);
}

// Grabs the header as an image and reads one pixel to the right of the last column, where no
// section paints. A palette check would not do, because what matters is the colour that really
// ends up there.
void TestConsole::listHeaderBeyondTheColumnsIsNotConsoleColoured()
{
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    m_console->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_console.get()));
    QHeaderView *header = m_console->listView()->header();
    // Column 3 is the last one, so its left edge plus its width is where the columns end.
    const int columnsEnd = header->sectionViewportPosition(3) + header->sectionSize(3);
    // Makes sure the sample means something: with at least 10 free pixels at the right, the point
    // 5 pixels from the edge cannot fall inside the last column.
    QVERIFY(columnsEnd < header->width() - 10);
    const QImage image = header->grab().toImage();
    const QColor beyond = image.pixelColor(header->width() - 5, header->height() / 2);
    QVERIFY2(beyond != QColor(167, 150, 233), qPrintable(beyond.name()));
    // Painted like the header, not like the window around the list.
    QCOMPARE(beyond, header->palette().color(QPalette::Button));
}

void TestConsole::menuItemsHaveIconsAndCaptions_data()
{
    QTest::addColumn<QString>("menuTitle");
    QTest::addColumn<QString>("caption");
    QTest::newRow("operators") << "[文件]" << "操作员设置";
    QTest::newRow("exit") << "[文件]" << "退出";
    QTest::newRow("help") << "[关于]" << "帮助";
    QTest::newRow("about") << "[关于]" << "关于";
}

// Finds the items the way a user does, by menu title and caption, so both texts must match
// exactly, brackets included. Object names play no part here, unlike in menuAction.
void TestConsole::menuItemsHaveIconsAndCaptions()
{
    QFETCH(QString, menuTitle);
    QFETCH(QString, caption);
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);

    QMenu *menu = nullptr;
    for (QAction *top : m_console->menuBar()->actions()) {
        if (top->text() == menuTitle)
            menu = top->menu();
    }
    QVERIFY2(menu, qPrintable(menuTitle));
    QAction *item = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == caption)
            item = action;
    }
    QVERIFY2(item, qPrintable(caption));
    QVERIFY(!item->icon().isNull());
    // An icon made from a file that cannot be read is still not null, so a real 16 by 16 pixmap is
    // asked for as well.
    QVERIFY(!item->icon().pixmap(16, 16).isNull());
}

// The recorder collects the message, so trigger() returns without anyone having to click a box
// away. It must exist before the action is triggered.
void TestConsole::helpShowsPlainMessage()
{
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    Dialogs::Recorder recorder;
    menuAction(m_console.get(), QStringLiteral("N5"))->trigger();
    QCOMPARE(recorder.shown().size(), 1);
    QCOMPARE(recorder.shown().at(0).kind, Dialogs::Kind::Plain);
    QCOMPARE(recorder.shown().at(0).caption, QStringLiteral("Brontide"));
    QCOMPARE(recorder.shown().at(0).text, QStringLiteral("不好意思，以后再做了"));
}

void TestConsole::aboutBoxShowsSettings()
{
    // Hands the box its own settings file, so nothing on the machine running the test can leak
    // into the labels. The product name and version are not written here, yet are expected below:
    // they do not depend on the file.
    QSettings settings(m_dir.filePath(QStringLiteral("about.ini")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("About/Author"), QStringLiteral("示例作者"));
    settings.setValue(QStringLiteral("About/Telephone"), QStringLiteral("010-0000"));
    TFrmabout about(settings);

    QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
    QCOMPARE(about.size(), QSize(314, 237));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    const QList<std::pair<QString, QString>> expected{
        {QStringLiteral("ProductName"), QStringLiteral("Varnex管理服务器")},
        {QStringLiteral("Version"), QStringLiteral("1.001")},
        {QStringLiteral("Author"), QStringLiteral("示例作者")},
        {QStringLiteral("Telephone"), QStringLiteral("010-0000")},
        {QStringLiteral("Email"), QString()}, // not set: empty, never made up
    };
    for (const auto &[name, value] : expected) {
        auto *label = about.findChild<QLabel *>(name);
        QVERIFY2(label, qPrintable(name));
        QCOMPARE(label->text(), value);
    }
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("EmailLabel"))->text(), QStringLiteral("E-mail:"));

    // "OK" is the default button and closes the box.
    auto *ok = about.findChild<QPushButton *>(QStringLiteral("OKButton"));
    QVERIFY(ok && ok->isDefault());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // exec() blocks in its own event loop, so the click has to be queued beforehand; the zero
    // timer fires once that loop runs. Accepted as the result shows that the button ended the box,
    // not some other way of closing it.
    QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    QCOMPARE(about.exec(), int(QDialog::Accepted));
}

void TestConsole::aboutBoxReadsProgramSettingsFile()
{
    // The program's own file: Brontide/Brontide.ini in the user's configuration folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    // QFile does not create missing folders, so the folder must be there before the file is
    // opened.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("Brontide")));
    QFile file(m_dir.filePath(QStringLiteral("Brontide/Brontide.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[About]\nEmail=service@example.com\n");
    // Closing flushes the text to disk; the box reads the file through QSettings, not through this
    // object.
    file.close();

    // Built without settings, so the box has to find the file by itself. It must come after
    // setPath, which has no effect on QSettings objects that already exist.
    TFrmabout about;
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Email"))->text(), QStringLiteral("service@example.com"));
    QCOMPARE(about.findChild<QLabel *>(QStringLiteral("Author"))->text(), QString());
}

// Eight threads add ten rows each, so 80 rows must arrive. Row order between threads is left open;
// what must hold is that the list mirrors the registry and that each thread's own rows stay in
// sequence.
void TestConsole::rowsFromManyThreadsAllArrive()
{
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);
    constexpr int threadCount = 8;
    constexpr int rowsPerThread = 10;

    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The registry pointer and t are captured by value, because t changes while the thread is
        // already running.
        threads.emplace_back(QThread::create([registry = m_registry, t] {
            for (int n = 0; n < rowsPerThread; ++n)
                registry->addUser({QStringLiteral("host%1").arg(t), QStringLiteral("10.0.0.%1").arg(t),
                                   QStringLiteral("用户%1").arg(t), QString::number(n)});
        }));
        threads.back()->start();
    }
    // The threads wait for the main thread, so the event loop must run meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(m_console->listView()->topLevelItemCount(), threadCount * rowsPerThread, 10000);
    // Joined only after the rows have arrived. wait() blocks the main thread without running
    // events, so doing this earlier could leave a worker stuck in addUser.
    for (auto &thread : threads)
        QVERIFY(thread->wait(5000));

    // The list equals the registry row for row, and each thread's rows kept their order.
    const QStringList rows = rowTexts(m_console->listView());
    QStringList registryRows;
    for (const ClientEntry &entry : m_registry->entries())
        registryRows.append(QStringList{entry.host, entry.ip, entry.useralias, entry.conntime}.join(u'|'));
    QCOMPARE(rows, registryRows);
    for (int t = 0; t < threadCount; ++t) {
        // The bar after the number closes the host name. Without it "host1" would also pick up
        // "host10", should threadCount ever grow beyond ten. filter keeps the order of the list,
        // so own.at(n) must end in "|n".
        const QStringList own = rows.filter(QStringLiteral("host%1|").arg(t));
        QCOMPARE(own.size(), rowsPerThread);
        for (int n = 0; n < rowsPerThread; ++n)
            QVERIFY(own.at(n).endsWith(QStringLiteral("|%1").arg(n)));
    }
}

void TestConsole::delUserRemovesFirstExactMatch_data()
{
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("remaining");
    const QString a = QStringLiteral("pc1|192.168.0.5|张三|10:23:45");
    const QString b = QStringLiteral("pc2|192.168.0.6|李四|10:24:00");
    // Deleting a from a, b, a must leave b, a. Removing the last match would leave a, b, and
    // removing every match just b, so this one row tells the three behaviours apart.
    QTest::newRow("identical rows: only the first goes") << QStringList{a, b, a} << a << QStringList{b, a};
    QTest::newRow("the values of an earlier add") << QStringList{a, b} << b << QStringList{a};
    QTest::newRow("operator differs in letter case")
        << QStringList{QStringLiteral("pc1|192.168.0.5|Admin|10:23:45")}
        << QStringLiteral("pc1|192.168.0.5|admin|10:23:45") << QStringList{QStringLiteral("pc1|192.168.0.5|Admin|10:23:45")};
    QTest::newRow("no row matches") << QStringList{a} << QStringLiteral("pc9|1.1.1.1|王五|00:00:00") << QStringList{a};
    QTest::newRow("empty list") << QStringList{} << a << QStringList{};
}

// Adds rows on the main thread, deletes one from another thread and compares the list before and
// after. Rows without a match expect the list unchanged.
void TestConsole::delUserRemovesFirstExactMatch()
{
    QFETCH(QStringList, added);
    QFETCH(QString, deleted);
    QFETCH(QStringList, remaining);
    m_registry = new ConnectionRegistry;
    m_console = std::make_unique<TFrmmain>(*m_registry);

    for (const QString &row : added)
        m_registry->addUser(entryFrom(row));
    QCOMPARE(rowTexts(m_console->listView()), added);
    // From a connection's thread, as a client's DelUser arrives.
    std::unique_ptr<QThread> caller(QThread::create([this, deleted] { m_registry->delUser(entryFrom(deleted)); }));
    caller->start();
    // Runs events while it waits, which lets the main thread do its part of delUser. A plain
    // wait() here would block the very thread the caller is waiting for.
    QTRY_VERIFY(caller->isFinished());
    QCOMPARE(rowTexts(m_console->listView()), remaining);
}

// Checks what openConsole leaves behind: a listening server and three windows, with only the
// console visible. Then it opens the two others through their menu items.
void TestConsole::startUpListensThenShowsOnlyTheConsole()
{
    m_server = startServer();
    m_windows = openConsole(*m_server);
    QVERIFY(m_server->port() != 0);
    QVERIFY(m_windows->Frmmain && m_windows->Frmuser && m_windows->Frmabout);
    QVERIFY(m_windows->Frmmain->isVisible());
    QVERIFY(!m_windows->Frmuser->isVisible());
    QVERIFY(!m_windows->Frmabout->isVisible());

    // "操作员设置" shows the one operator window modally.
    TFrmuser *operatorWindow = m_windows->Frmuser.get();
    QWidget *seenModal = nullptr;
    // trigger() does not return while the modal window is open, so the check and the close are
    // queued first and run inside that window's event loop. Without the close the test would hang.
    QTimer::singleShot(0, operatorWindow, [&] {
        seenModal = QApplication::activeModalWidget();
        operatorWindow->close();
    });
    menuAction(m_windows->Frmmain.get(), QStringLiteral("N2"))->trigger();
    QCOMPARE(seenModal, static_cast<QWidget *>(operatorWindow));
    QVERIFY(!operatorWindow->isVisible());

    // "关于" shows the About box modally.
    TFrmabout *about = m_windows->Frmabout.get();
    // Cleared so that the operator window's result cannot count for the About box.
    seenModal = nullptr;
    QTimer::singleShot(0, about, [&] {
        seenModal = QApplication::activeModalWidget();
        about->close();
    });
    menuAction(m_windows->Frmmain.get(), QStringLiteral("N6"))->trigger();
    QCOMPARE(seenModal, static_cast<QWidget *>(about));
}

// Two clients log in under the same operator name at the same time, so the rows differ by host,
// address and time. DelUser with the first client's values must take out that row and leave the
// other.
void TestConsole::loggedInClientsAppearAndLeave()
{
    seedOperator(QStringLiteral("张三"), QStringLiteral("pw"));
    m_server = startServer();
    m_windows = openConsole(*m_server);
    QTreeWidget *list = m_windows->Frmmain->listView();

    RawClient first, second;
    for (RawClient *client : {&first, &second}) {
        QVERIFY2(client->open(m_server->port()), qPrintable(client->error()));
        QVERIFY2(client->call(QStringLiteral("Login"), {QStringLiteral("张三"), QStringLiteral("pw")}),
                 qPrintable(client->error()));
    }
    const QVariantList one{QStringLiteral("pc1"), QStringLiteral("192.168.0.5"), QStringLiteral("张三"),
                           QStringLiteral("10:23:45")};
    const QVariantList two{QStringLiteral("pc2"), QStringLiteral("192.168.0.6"), QStringLiteral("张三"),
                           QStringLiteral("10:24:00")};
    QVERIFY2(first.call(QStringLiteral("AddUser"), one), qPrintable(first.error()));
    // Lower case on purpose: the server has to find a method whatever the case of its name.
    QVERIFY2(second.call(QStringLiteral("adduser"), two), qPrintable(second.error()));
    // Compared at once, without a retry: the answer to AddUser must not come back before the row
    // is in the list.
    QCOMPARE(rowTexts(list), (QStringList{QStringLiteral("pc1|192.168.0.5|张三|10:23:45"),
                                          QStringLiteral("pc2|192.168.0.6|张三|10:24:00")}));

    QVERIFY2(first.call(QStringLiteral("DelUser"), one), qPrintable(first.error()));
    QCOMPARE(rowTexts(list), QStringList{QStringLiteral("pc2|192.168.0.6|张三|10:24:00")});
}

void TestConsole::closeAnsweredNoKeepsEverything_data()
{
    QTest::addColumn<bool>("throughMenu");
    QTest::newRow("close box") << false;
    QTest::newRow("menu 退出") << true;
}

// Runs once through the window's close and once through the menu item; both must ask the same
// question once, and No must leave window, list and connection as they were.
void TestConsole::closeAnsweredNoKeepsEverything()
{
    QFETCH(bool, throughMenu);
    seedOperator(QStringLiteral("张三"), QStringLiteral("pw"));
    m_server = startServer();
    m_windows = openConsole(*m_server);
    TFrmmain *console = m_windows->Frmmain.get();
    RawClient client;
    QVERIFY2(client.open(m_server->port()), qPrintable(client.error()));
    QVERIFY(client.call(QStringLiteral("Login"), {QStringLiteral("张三"), QStringLiteral("pw")}));
    QVERIFY(client.call(QStringLiteral("AddUser"), {QStringLiteral("pc1"), QStringLiteral("1.2.3.4"),
                                                    QStringLiteral("张三"), QStringLiteral("10:00:00")}));

    Dialogs::Recorder recorder;
    // Set before closing, because the question is asked and answered inside close() or trigger().
    recorder.answer(false);
    // trigger() has no result to check, so the menu path is judged by the checks that follow.
    // close() does return false when the window refuses.
    if (throughMenu)
        menuAction(console, QStringLiteral("N3"))->trigger();
    else
        QVERIFY(!console->close());

    QCOMPARE(recorder.shown().size(), 1);
    QCOMPARE(recorder.shown().at(0).kind, Dialogs::Kind::Question);
    QCOMPARE(recorder.shown().at(0).caption, QStringLiteral("提示信息"));
    QCOMPARE(recorder.shown().at(0).text, QStringLiteral("请确认客户端已退出"));
    QVERIFY(console->isVisible());
    QCOMPARE(console->listView()->topLevelItemCount(), 1);
    QCOMPARE(m_server->connectionCount(), 1);
    // The client is still served.
    QTest::qWait(50);
    // The 50 ms before this run the event loop, so a disconnect still on its way would have shown
    // by now. The call after it proves more: the server still answers on this connection.
    QVERIFY(client.isConnected());
    QVERIFY2(client.call(QStringLiteral("GetSysTime"), {QString()}), qPrintable(client.error()));
}

// The clients do the handshake but do not log in, so a connection must count, and be ended,
// without an operator behind it.
void TestConsole::closeAnsweredYesEndsEveryConnection()
{
    m_server = startServer();
    m_windows = openConsole(*m_server);
    TFrmmain *console = m_windows->Frmmain.get();
    RawClient first, second;
    QVERIFY2(first.open(m_server->port()), qPrintable(first.error()));
    QVERIFY2(second.open(m_server->port()), qPrintable(second.error()));
    // Both connections must be counted before the close; otherwise the test could end fewer than
    // it claims.
    QTRY_COMPARE(m_server->connectionCount(), 2);

    Dialogs::Recorder recorder;
    recorder.answer(true);
    QVERIFY(console->close());
    QVERIFY(!console->isVisible());
    // Both clients see the end of their connection instead of waiting forever.
    QVERIFY(first.waitForServerClose());
    QVERIFY(second.waitForServerClose());
    // No retry here: once both clients have seen the end, the server must already count none.
    QCOMPARE(m_server->connectionCount(), 0);
}

// Makes the main function with a QApplication, which the widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestConsole)
#include "tst_console.moc"
