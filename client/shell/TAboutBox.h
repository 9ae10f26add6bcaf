#pragma once
// The client's About window: product name and version, and the author, telephone
// and e-mail values of the installation's settings. Its creation at start-up holds
// the splash on screen for the configured pause.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);
    ~TAboutBox() override;

    QFrame *Panel1 = nullptr;
    QLabel *ProductNameLabel = nullptr;
    QLabel *ProductName = nullptr;
    QLabel *VersionLabel = nullptr;
    QLabel *Version = nullptr;
    QLabel *AuthorLabel = nullptr;
    QLabel *Author = nullptr;
    QLabel *TelephoneLabel = nullptr;
    QLabel *Telephone = nullptr;
    QLabel *EmailLabel = nullptr;
    QLabel *Email = nullptr;
    QPushButton *OKButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *addPair(const QString &caption, const QString &value, int top, QLabel *&captionLabel);
};

extern TAboutBox *AboutBox;
