#pragma once
// The login dialog: the operator types the server's address ("host" or "host:port"),
// connects, picks or types an operator name and types the password.
//
// It returns Accepted only when it closes with a non-blank user name; the close box
// counts as OK. Cancel, Esc, a blank name at closing and an unreachable server end
// the application (ApplicationEnd) and return Rejected.
#include <QDialog>

class ClientDataSet;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class SocketConnection;

class TFrmlogin : public QDialog {
    Q_OBJECT
public:
    // The connection is the main window's; hz is the data module's general-purpose
    // dataset, through which the operator names are read.
    TFrmlogin(SocketConnection *connection, ClientDataSet *hz, QWidget *parent = nullptr);
    ~TFrmlogin() override;

    QLabel *Label10 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    QLabel *Image1 = nullptr; // row icons
    QLabel *Image2 = nullptr;
    QLabel *Image3 = nullptr;
    QLabel *Label3 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    // Connect: open the connection to the typed address and append the operator names.
    void Button1Click();
    // Cancel and Esc: end the application.
    void reject() override;
    // Every way of closing ends here: a blank user name ends the application,
    // anything else closes with OK.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildHelpText();
    void buildInputRows();
    void setConnectedLook(bool connected);
    void endApplication();

    SocketConnection *m_connection = nullptr;
    ClientDataSet *m_hz;
};

extern TFrmlogin *Frmlogin;
