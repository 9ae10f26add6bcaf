#pragma once
// The client's main window "Varnex管理": the MDI frame in which every editor and
// result window opens, with the menu, the tool bar, the information band, the
// navigation panel and its welcome banner.
//
// It owns the connection to the server (SocketConnection1) and the client's identity.
// Its first showing runs the login flow; closing it asks for confirmation and
// withdraws the client from the server's list. The menu items whose windows belong
// to other parts of the client (N6, N3, N4, N5, N8, N10, N11, N13, N12, N16, N14) run what the program's
// window table (WindowTable.h) registers; the navigation labels run whatever their
// menu item runs.
#include "ClientIdentity.h"

#include <QMainWindow>

#include <array>

class EditActions;
struct WindowRow;
enum class WindowCommand : int;
class QFrame;
class QLabel;
class QMdiArea;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class SocketConnection;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);
    ~TMainForm() override;

    // Whether the first showing runs the login flow (tests of the window alone turn it off).
    void setLoginOnFirstShow(bool on) { m_loginOnFirstShow = on; }

    // The operator's name as it stood in the login dialog; empty before login.
    QString operatorName() const { return identity.useralias; }
    QMdiArea *mdiArea() const { return MdiArea; }

    SocketConnection *SocketConnection1 = nullptr;
    ClientIdentity identity;
    // Quantity and amount totals of the last sales-order list query.
    QString TotalSl;
    QString TotalJe;

    QMenuBar *MainMenu1 = nullptr;
    QMenu *File1 = nullptr;
    QAction *FileNewItem = nullptr;  // 打印设置
    QAction *N1 = nullptr;           // separator
    QAction *N15 = nullptr;          // 更改口令
    QAction *FileOpenItem = nullptr; // 退出
    QMenu *N2 = nullptr;
    QAction *N6 = nullptr;           // 存货分类档案
    QAction *N3 = nullptr;           // 存货档案
    QAction *N4 = nullptr;           // 客户档案
    QAction *N5 = nullptr;           // 业务员档案
    QMenu *N7 = nullptr;
    QAction *N8 = nullptr;           // 销售开票
    QAction *N9 = nullptr;           // separator
    QAction *N10 = nullptr;          // 销售单列表
    QAction *N11 = nullptr;          // 客户销量汇总表
    QAction *N13 = nullptr;          // 存货销量汇总表
    QAction *N12 = nullptr;          // 业务员销量汇总表
    QAction *N16 = nullptr;          // 修改记录
    QMenu *Help1 = nullptr;
    QAction *N14 = nullptr;          // 帮助
    QAction *HelpAbout1 = nullptr;   // 关于
    QAction *HelpAboutItem = nullptr;

    QToolBar *ToolBar2 = nullptr;
    QAction *FileNew1 = nullptr;
    QAction *FileOpen1 = nullptr;
    QAction *FileSave1 = nullptr;
    QAction *EditCut1 = nullptr;
    QAction *EditCopy1 = nullptr;
    QAction *EditPaste1 = nullptr;
    QAction *WindowCascade1 = nullptr;
    QAction *WindowTileHorizontal1 = nullptr;
    QAction *WindowTileVertical1 = nullptr;
    QToolButton *ToolButton9 = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QToolButton *ToolButton6 = nullptr;
    QToolButton *ToolButton8 = nullptr;
    QToolButton *ToolButton10 = nullptr;
    QToolButton *ToolButton11 = nullptr;

    QFrame *Panel2 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Label15 = nullptr;

    QSplitter *Splitter1 = nullptr;
    QFrame *Panel1 = nullptr;
    QFrame *Panel4 = nullptr;
    QLabel *Label1 = nullptr; // welcome banner
    QFrame *Panel3 = nullptr;
    QLabel *Image1 = nullptr; // side strip
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Image4 = nullptr;
    QLabel *Image5 = nullptr;
    QLabel *Image6 = nullptr;
    QLabel *Image7 = nullptr;
    QLabel *Image8 = nullptr;
    QLabel *Label2 = nullptr; // 更改口令
    QLabel *Label3 = nullptr; // 存货档案
    QLabel *Label4 = nullptr; // 客户档案
    QLabel *Label5 = nullptr; // 业务员档案
    QLabel *Label6 = nullptr; // 销售开票
    QLabel *Label7 = nullptr; // 销售单列表
    QLabel *Label8 = nullptr; // 客户销量汇总
    QMdiArea *MdiArea = nullptr;
    QStatusBar *StatusBar = nullptr;
    QTimer *Timer1 = nullptr;

    // The menu item of a window command.
    QAction *commandItem(WindowCommand command) const;
    // Connects each command's menu item to its row: the row's window opens through
    // the command guard; a window not built yet says "未完成". Registering twice
    // throws AppError.
    void registerWindows(const std::array<WindowRow, 11> &table);

    // The seven navigation labels, top to bottom, and the menu item each runs.
    QList<QLabel *> navigationLabels() const;
    QAction *menuItemOf(const QLabel *navigationLabel) const;

public slots:
    // The login flow of the first showing (queued there, so it runs inside the event loop).
    void FormShow();
    void FileNewItemClick();  // printer setup
    void N15Click();          // change password
    void FileOpenItemClick(); // end at once: no question, no DelUser
    void NotFinishedClick();  // a command whose window is not built
    void HelpAbout1Execute();
    void Timer1Timer();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenu();
    void buildToolBar();
    QFrame *buildInformationBand();
    QFrame *buildNavigationPanel();
    QLabel *addNavigationPair(int index, const QString &caption, int labelTop, QAction *runs);
    void highlightNavigationLabel(QLabel *label, bool on);
    void updateWindowActions();

    EditActions *m_editActions = nullptr;
    QList<std::pair<QLabel *, QAction *>> m_navigation;
    bool m_loginOnFirstShow = true;
    bool m_shownBefore = false;
    bool m_windowsRegistered = false;
};

extern TMainForm *MainForm;
