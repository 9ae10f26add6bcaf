#pragma once
// The change-password dialog: the logged-in operator types the new password twice;
// equal texts become that operator's password (server method ChangePassword), a
// mismatch is reported and changes nothing. Either way the dialog closes with OK.
#include <QDialog>

class ClientDataSet;
class QLabel;
class QLineEdit;
class QPushButton;
class SocketConnection;

class TFrmchangepassword : public QDialog {
    Q_OBJECT
public:
    // hz is the data module's general-purpose dataset, which a password change
    // closes like every statement the client composes.
    TFrmchangepassword(SocketConnection *connection, ClientDataSet *hz, QWidget *parent = nullptr);
    ~TFrmchangepassword() override;

    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    SocketConnection *m_connection = nullptr;
    ClientDataSet *m_hz;
};

extern TFrmchangepassword *Frmchangepassword;
