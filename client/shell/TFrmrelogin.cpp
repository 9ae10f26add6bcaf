/*
 * Builds a fixed-size dialog around one password field and logs an existing connection in again
 * from it. The address and user name are handed in by the caller and only displayed. OK leads to
 * BitBtn1Click, which sends the stored name and typed password over the same connection; the
 * dialog accepts only once that call returns without an AppError, and until then it stays open for
 * another try.
 */
#include "TFrmrelogin.h"

#include "CommandGuard.h"
#include "Dialogs.h"
#include "Error.h"
#include "ServerCalls.h"
#include "SharedTexts.h"
#include "ShellImages.h"
#include "ShellLook.h"
#include "SocketConnection.h"
#include "WindowLook.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLabel *textLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, width, 18);
    return label;
}

// Read-only and without focus, so Tab and mouse clicks pass it by and the password stays the only
// field to type in. The text is a copy for display; the login itself uses m_username.
QLineEdit *fixedEdit(QWidget *parent, const QString &name, const QString &text, int top)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    WindowLook::setBaseColor(edit, WindowLook::infoBk());
    edit->setGeometry(176, top, 150, 22);
    return edit;
}

void iconLabel(QWidget *parent, int row, int top)
{
    auto *label = new QLabel(parent);
    label->setPixmap(ShellImages::loginRowIcon(row));
    label->setGeometry(20, top, 16, 16);
}

} // namespace

TFrmrelogin::TFrmrelogin(SocketConnection *connection, const QString &username, QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Dialog)), m_connection(connection), m_username(username)
{
    setObjectName(QStringLiteral("Frmrelogin"));
    setWindowTitle(QStringLiteral("重新登录"));
    setFont(WindowLook::songTi(9));
    WindowLook::setBackground(this, QColor(215, 215, 255));

    Label10 = new QLabel(QStringLiteral("重新登录"), this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFont(WindowLook::songTi(14));
    Label10->setAlignment(Qt::AlignCenter);
    Label10->setGeometry(0, 8, 432, 30);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(6, 44, 420, 52);
    Label5 = textLabel(this, QStringLiteral("Label5"), QStringLiteral("与服务器的连接曾经中断（例如服务器重新启动）。"), 12, 50, 408);
    Label4 = textLabel(this, QStringLiteral("Label4"),
                       QStringLiteral("请输入密码重新登录；窗口中未保存的内容仍然保留。"), 12, 70, 408);

    // Rows are 34 pixels apart. Within a row the edit sits 3 pixels above the label and the icon 1
    // below it: 111, 114 and 115 for the first row, 179, 182 and 183 for the last.
    iconLabel(this, 0, 115);
    Label3 = textLabel(this, QStringLiteral("Label3"), QStringLiteral("服务器IP地址："), 42, 114, 132);
    // The address is read once, here, so connection must not be null when the dialog is built.
    Edit2 = fixedEdit(this, QStringLiteral("Edit2"), connection->address(), 111);
    iconLabel(this, 1, 149);
    Label1 = textLabel(this, QStringLiteral("Label1"), QStringLiteral("用户名："), 42, 148, 132);
    Edit3 = fixedEdit(this, QStringLiteral("Edit3"), username, 145);
    iconLabel(this, 2, 183);
    Label2 = textLabel(this, QStringLiteral("Label2"), QStringLiteral("请输入密码："), 42, 182, 132);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ShellLook::maskWithAsterisks(Edit1);
    Edit1->setGeometry(176, 179, 150, 22);

    Label3->setBuddy(Edit2);
    Label1->setBuddy(Edit3);
    Label2->setBuddy(Edit1);
    Edit2->setAccessibleName(Label3->text());
    Edit3->setAccessibleName(Label1->text());
    Edit1->setAccessibleName(Label2->text());

    BitBtn1 = new QPushButton(ShellImages::okGlyph(), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(112, 222, 90, 28);
    BitBtn2 = new QPushButton(ShellImages::cancelGlyph(), QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(230, 222, 90, 28);
    for (QPushButton *button : {BitBtn1, BitBtn2})
        button->setAccessibleName(button->text());
    // Enter in the password field presses OK.
    BitBtn1->setDefault(true);
    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmrelogin::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    Edit1->setFocus(Qt::OtherFocusReason);
    WindowLook::fixAndCentre(this, QSize(432, 265));
}

void TFrmrelogin::BitBtn1Click()
{
    const QString password = Edit1->text();
    // Nothing is sent for an empty password; one made of spaces does go to the server.
    if (password.isEmpty()) {
        Dialogs::showMessage(QStringLiteral("请输入密码"), this);
        return;
    }
    try {
        ServerCalls::login(*m_connection, m_username, password);
    } catch (const AppError &error) {
        // Emptied and focused before the message appears, so the operator can type again as soon
        // as it is closed.
        Edit1->clear();
        Edit1->setFocus(Qt::OtherFocusReason);
        // The two cases are told apart by message text alone, so the login error must keep
        // carrying exactly texts::wrongPassword().
        if (error.message() == texts::wrongPassword())
            Dialogs::showMessage(texts::wrongPassword(), this);
        else
            Dialogs::reportError(error.message(), this);
        return;
    }
    accept();
}
