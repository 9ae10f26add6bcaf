#include "TFrmchangepassword.h"

#include "CommandGuard.h"
#include "ClientDataSet.h"
#include "Dialogs.h"
#include "Error.h"
#include "ServerCalls.h"
#include "ShellImages.h"
#include "ShellLook.h"
#include "WindowLook.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFrmchangepassword *Frmchangepassword = nullptr;

namespace {

QLineEdit *passwordBox(QWidget *parent, const QString &name, int top)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    ShellLook::maskWithAsterisks(edit);
    edit->setGeometry(150, top, 160, 22);
    return edit;
}

QLabel *caption(QWidget *parent, const QString &name, const QString &text, int top, QLineEdit *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(50, top + 2, 96, 18);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

TFrmchangepassword::TFrmchangepassword(SocketConnection *connection, ClientDataSet *hz, QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Dialog)), m_connection(connection), m_hz(hz)
{
    setObjectName(QStringLiteral("Frmchangepassword"));
    setWindowTitle(QStringLiteral("更改口令"));
    setFont(WindowLook::songTi(9));

    Edit1 = passwordBox(this, QStringLiteral("Edit1"), 48);
    Label2 = caption(this, QStringLiteral("Label2"), QStringLiteral("请输入口令："), 48, Edit1);
    Edit2 = passwordBox(this, QStringLiteral("Edit2"), 92);
    Label1 = caption(this, QStringLiteral("Label1"), QStringLiteral("请确认："), 92, Edit2);

    BitBtn1 = new QPushButton(ShellImages::okGlyph(), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(90, 156, 85, 28);
    BitBtn1->setDefault(true); // Enter in either box
    BitBtn2 = new QPushButton(ShellImages::cancelGlyph(), QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(196, 156, 85, 28);
    BitBtn1->setAccessibleName(BitBtn1->text());
    BitBtn2->setAccessibleName(BitBtn2->text());

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmchangepassword::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    // The first showing starts in Edit1; later showings return to the control that
    // had the focus when the dialog last closed (Qt keeps a window's focus widget).
    Edit1->setFocus(Qt::OtherFocusReason);

    WindowLook::fixAndCentre(this, QSize(370, 212));
}

void TFrmchangepassword::showEvent(QShowEvent *event)
{
    Edit1->clear();
    Edit2->clear();
    QDialog::showEvent(event);
    // The focus returns where it was; whatever that box holds is selected, so typing
    // replaces it.
    if (auto *box = qobject_cast<QLineEdit *>(focusWidget()))
        box->selectAll();
}

void TFrmchangepassword::BitBtn1Click()
{
    if (Edit1->text() != Edit2->text()) {
        Dialogs::showMessage(QStringLiteral("两次口令输入不一致"), this);
    } else {
        try {
            // Like every statement the client composes, this replaces what the
            // general-purpose dataset held.
            m_hz->close();
            m_hz->setCommandText(QString());
            ServerCalls::changePassword(*m_connection, Edit1->text());
        } catch (const AppError &e) {
            Dialogs::reportError(e.message(), this);
        }
    }
    accept();
}

TFrmchangepassword::~TFrmchangepassword()
{
    // The global reference never outlives its window.
    if (Frmchangepassword == this)
        Frmchangepassword = nullptr;
}
