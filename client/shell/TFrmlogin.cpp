/*
 * Runs the login dialog, from choosing a server to leaving with a name or ending the application.
 * The connect button opens the shared connection, unlocks the name and password boxes and fills
 * the name list through the dataset. OK and the close box lead to done(), which accepts the dialog
 * only with a name that is not blank. Cancel, Escape, a failed connection and a blank name go
 * through endApplication(), which closes the dialog as rejected.
 */
#include "TFrmlogin.h"

#include "CommandGuard.h"
#include "ApplicationEnd.h"
#include "Dialogs.h"
#include "Error.h"
#include "ServerCalls.h"
#include "ShellImages.h"
#include "ShellLook.h"
#include "ShellSettings.h"
#include "SocketConnection.h"
#include "WindowLook.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmlogin *Frmlogin = nullptr;

namespace {

const QString UnreachableServer =
    QStringLiteral("你输入的IP地址不正确或者远程服务器未正确安装或者服务器端scktsrvr程序未运行");

// Blanks and control characters (code points up to the space) at either end go;
// other white space, such as the ideographic space, is part of a name.
QString trimBlanksAndControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    // For a space, a tab, "Ann" and a space, begin is 2 and end is 5, which gives "Ann". In text
    // of blanks alone the two meet and the result is empty.
    return text.mid(begin, end - begin);
}

QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, width, 18);
    return label;
}

QLabel *iconLabel(QWidget *parent, const QString &name, int row, int left, int top)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(ShellImages::loginRowIcon(row));
    label->setGeometry(left, top, 16, 16);
    return label;
}

} // namespace

TFrmlogin::TFrmlogin(SocketConnection *connection, ClientDataSet *hz, QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Dialog)), m_connection(connection), m_hz(hz)
{
    setObjectName(QStringLiteral("Frmlogin"));
    setWindowTitle(QStringLiteral("系统登录"));
    setFont(WindowLook::songTi(9));
    WindowLook::setBackground(this, QColor(215, 215, 255));

    Label10 = new QLabel(QStringLiteral("系统登录"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFont(WindowLook::songTi(14));
    Label10->setAlignment(Qt::AlignCenter);
    Label10->setGeometry(0, 8, 432, 30);

    buildHelpText();
    // Must come before the loop over the buttons below, which uses the Button1 made in here.
    buildInputRows();

    BitBtn1 = new QPushButton(ShellImages::okGlyph(), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(112, 300, 90, 28);
    BitBtn2 = new QPushButton(ShellImages::cancelGlyph(), QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(230, 300, 90, 28);
    for (QPushButton *button : {Button1, BitBtn1, BitBtn2})
        button->setAccessibleName(button->text());
    // Enter in any box presses the connect button; Enter on a focused button presses
    // that button (QDialog's auto-default buttons).
    Button1->setDefault(true);

    connectCommand(Button1, &QPushButton::clicked, this, &TFrmlogin::Button1Click);
    // QDialog::accept calls the overridden done(), so OK passes the name check there.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmlogin::reject);

    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, ComboBox1);
    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Button1);
    BitBtn1->setFocus(Qt::OtherFocusReason);

    WindowLook::fixAndCentre(this, QSize(432, 345));
}

void TFrmlogin::buildHelpText()
{
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(6, 44, 420, 128);
    Label5 = textLabel(this, QStringLiteral("Label5"), QStringLiteral("关于IP地址的输入："), 12, 50, 408);
    Label4 = textLabel(this, QStringLiteral("Label4"),
                       QStringLiteral("1，如果是在本机上运行，则输入127.0.0.1"), 12, 70, 408);
    Label6 = textLabel(this, QStringLiteral("Label6"),
                       QStringLiteral("2，如果是在局域网上运行，则输入局域网上服务器的IP地址。"), 12, 90, 408);
    Label7 = textLabel(this, QStringLiteral("Label7"),
                       QStringLiteral("3，如果是在因特网上运行，下面输入服务器在因特网上的地址。"), 12, 110, 408);
    Label8 = textLabel(this, QStringLiteral("Label8"),
                       QStringLiteral("4，关于服务器在因特网上的IP地址每次联网是变动的（除非固定IP）。"), 12, 130, 408);
    Label9 = textLabel(this, QStringLiteral("Label9"), QStringLiteral("有可行性解决方案。"), 36, 150, 384);
}

// The three rows are 34 pixels apart: boxes at 187, 221 and 255, with each label 3 and each icon 4
// pixels lower than its box.
void TFrmlogin::buildInputRows()
{
    Image1 = iconLabel(this, QStringLiteral("Image1"), 0, 20, 191);
    Label3 = textLabel(this, QStringLiteral("Label3"), QStringLiteral("请输入服务器IP地址："), 42, 190, 132);
    Edit2 = new QLineEdit(QStringLiteral("127.0.0.1"), this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(176, 187, 150, 22);
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(336, 186, 75, 24);

    Image2 = iconLabel(this, QStringLiteral("Image2"), 1, 20, 225);
    Label1 = textLabel(this, QStringLiteral("Label1"), QStringLiteral("请选择用户名："), 42, 224, 132);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // A typed name is used as typed; Enter must not add it to the list.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(176, 221, 150, 22);

    Image3 = iconLabel(this, QStringLiteral("Image3"), 2, 20, 259);
    Label2 = textLabel(this, QStringLiteral("Label2"), QStringLiteral("请输入密码："), 42, 258, 132);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ShellLook::maskWithAsterisks(Edit1);
    Edit1->setGeometry(176, 255, 150, 22);
    Edit1->setText(ShellSettings::defaultLoginPassword());

    Label3->setBuddy(Edit2);
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(Edit1);
    Edit2->setAccessibleName(Label3->text());
    ComboBox1->setAccessibleName(Label1->text());
    Edit1->setAccessibleName(Label2->text());
    // Needs both boxes to exist, so it comes after their creation. They stay locked until a
    // connection is open.
    setConnectedLook(false);
}

void TFrmlogin::setConnectedLook(bool connected)
{
    const QColor base = connected ? WindowLook::windowColor() : WindowLook::infoBk();
    // The casts give the braced list one element type; the loop could not deduce it from two
    // different pointer types.
    for (QWidget *box : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1)}) {
        WindowLook::setBaseColor(box, base);
        box->setEnabled(connected);
    }
}

// Opens the connection first, and unlocks the boxes only when that succeeds. The button stays
// usable afterwards, so with three operators a second successful press leaves six entries in the
// list.
void TFrmlogin::Button1Click()
{
    // An open connection stays with the server it reached first.
    if (!m_connection->connected())
        m_connection->setAddress(Edit2->text());
    try {
        m_connection->open();
    } catch (const ConnectionRefused &refusal) {
        // The server was reached: its reason (encryption required or refused, a full
        // server) helps the operator more than the guess about the address.
        Dialogs::showMessage(refusal.message(), this);
        // This is the dialog's own method, which also closes it as rejected. The return keeps the
        // boxes from being unlocked.
        endApplication();
        return;
    } catch (const AppError &) {
        Dialogs::showMessage(UnreachableServer, this);
        endApplication();
        return;
    }
    Dialogs::showMessage(QStringLiteral("请选择用户名"), this);
    setConnectedLook(true);
    try {
        // Appended, never replaced: each connect lists the names again.
        ComboBox1->addItems(ServerCalls::operatorNames(*m_hz));
    } catch (const AppError &e) {
        // The dialog stays open with its boxes unlocked, so a name can still be typed by hand.
        Dialogs::reportError(e.message(), this);
    }
}

// Cancel and Escape arrive here. QDialog::reject is not used because it would go through done(),
// which turns the result into Accepted whenever a name is present.
void TFrmlogin::reject()
{
    endApplication();
}

// The requested result is ignored: a name that is not blank gives Accepted, a blank one ends the
// application. Before the first connection the name box is locked and empty, so pressing OK then
// ends the application too.
void TFrmlogin::done(int)
{
    if (trimBlanksAndControls(ComboBox1->currentText()).isEmpty()) {
        endApplication();
        return;
    }
    QDialog::done(Accepted);
}

void TFrmlogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // OK has the focus, not the default connect button: Enter at once presses OK.
    BitBtn1->setFocus(Qt::OtherFocusReason);
}

// QDialog's own handler would call reject() and end the application even with a name filled in. A
// dialog that is already hidden skips done(), so closing it does not repeat the name check.
void TFrmlogin::closeEvent(QCloseEvent *event)
{
    // The close box, the system menu and Alt+F4 close like OK.
    if (isVisible())
        done(Accepted);
    event->accept();
}

// The base class's done() is called by its full name because the override, on finding a blank
// name, would come back here without end.
void TFrmlogin::endApplication()
{
    ApplicationEnd::endApplication();
    QDialog::done(Rejected);
}

TFrmlogin::~TFrmlogin()
{
    // The global reference never outlives its window.
    if (Frmlogin == this)
        Frmlogin = nullptr;
}
