#pragma once
// The console's About box "关于": product name, version, and the author, telephone
// and e-mail values read from the settings (group "About": Author, Telephone, Email;
// empty when not set). The program's settings file is Brontide/Brontide.ini in the
// user's configuration folder (~/.config), else in the system's (/etc/xdg).
#include <QDialog>

class QLabel;
class QPushButton;
class QSettings;

class TFrmabout : public QDialog {
    Q_OBJECT
public:
    // Reads the program's own settings file.
    explicit TFrmabout(QWidget *parent = nullptr);
    explicit TFrmabout(QSettings &settings, QWidget *parent = nullptr);

private:
    void build(QSettings &settings);
    void addLine(int row, const QString &objectName, const QString &caption, const QString &value);

    QWidget *Panel1 = nullptr;
    QPushButton *OKButton = nullptr;
};
