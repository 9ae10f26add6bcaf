#pragma once
// The dialog that logs the operator in again after the link to the server was lost
// (the server restarted, or dropped the link) and a request found it gone. It looks
// like the login dialog, but the server address and the operator's name are fixed:
// only the password is typed. Nothing is kept of it after it closes.
//
// OK logs the connection in (ServerCalls::login) and closes with Accepted. A wrong
// password is said in a plain message ("口令不正确") and another may be typed; any
// other failure (the server gone again, too many attempts) is reported and the
// dialog stays. Cancel, Esc and the close box close it with Rejected.
#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SocketConnection;

class TFrmrelogin : public QDialog {
    Q_OBJECT
public:
    TFrmrelogin(SocketConnection *connection, const QString &username, QWidget *parent = nullptr);

    QLabel *Label10 = nullptr; // title
    QFrame *Bevel1 = nullptr;
    QLabel *Label5 = nullptr;  // what happened
    QLabel *Label4 = nullptr;  // what to do
    QLabel *Label3 = nullptr;
    QLineEdit *Edit2 = nullptr; // server address, fixed
    QLabel *Label1 = nullptr;
    QLineEdit *Edit3 = nullptr; // operator name, fixed
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr; // password
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();

private:
    SocketConnection *m_connection;
    QString m_username;
};
