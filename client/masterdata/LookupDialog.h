#pragma once
// The base of the code look-up dialogs (customers, salespersons, goods): a modal
// dialog described by its look (name, title, frame, client size) with an OK button
// BitBtn1 and a Cancel button BitBtn2. Every showing fills the list (FormShow); OK
// takes the operator's choice (takeChoice) and closes with OK when there is one;
// Cancel closes without one. Failures are reported like any command's and leave the
// dialog open.
//
// CodeListLookup lists codes with their names (customers, salespersons):
//
//     TFrmkhquery::TFrmkhquery(QWidget *owner)
//         : CodeListLookup({"Frmkhquery", u"客户代码查询 "_s, {536, 354}, true},
//                          {&Tdm::ClientDataSetkh, u"kh"_s, u"khid"_s, u"khname"_s, u"客户"_s},
//                          owner)
//     { ... lay out Filter, ListBox1, BitBtn1, BitBtn2 ... }
//     void TFrmkhquery::chosen(const QString &code) { selkhid = code; }
#include <QDialog>
#include <QSize>
#include <QString>

class ClientDataSet;
class QLineEdit;
class QListWidget;
class QPushButton;
class Tdm;

class LookupDialog : public QDialog {
    Q_OBJECT
public:
    struct Look {
        const char *objectName;
        QString title;
        QSize clientSize;
        bool fixedFrame; // a fixed border with system menu and minimise only; else sizeable
    };

    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

protected:
    LookupDialog(const Look &look, QWidget *owner);
    // Gives the dialog its client size and centres it; call once the controls stand.
    void placeOnScreen();

    // Fills the list; runs on every showing by the program.
    virtual void FormShow() {}
    // Takes the operator's choice; returns whether the dialog closes with OK.
    virtual bool takeChoice() = 0;

    void showEvent(QShowEvent *event) override;

protected slots:
    void BitBtn1Click();
    void BitBtn2Click();

private:
    Look m_look;
};

class CodeListLookup : public LookupDialog {
    Q_OBJECT
public:
    struct Source {
        ClientDataSet *Tdm::*dataSet; // the shared set whose provider is read
        QString table; // the master table listed
        QString codeField;
        QString nameField;
        QString listName; // what a screen reader calls the list
    };

    QListWidget *ListBox1 = nullptr;
    // What the operator types to narrow the list: the beginning of a code or a name.
    // Each dialog places it above its list.
    QLineEdit *Filter = nullptr;

protected:
    CodeListLookup(const Look &look, const Source &source, QWidget *owner);

    // Lists, through a dataset of the dialog's own on the shared set's provider (the
    // shared set, which an editor may show, is left as it is), the first packet of
    // rows as "code name" in code order; scrolling to the end of the list brings the
    // next packet, and typing in Filter searches again at the server.
    void FormShow() override;
    // The selected item's code (cut at its first blank); empty when none is selected.
    QString selectedCode() const;
    // Nothing selected: nothing is chosen and the dialog stays open.
    bool takeChoice() override;
    // What the dialog does with the chosen code.
    virtual void chosen(const QString &code) = 0;

protected slots:
    void ListBox1DblClick();

private:
    void search(const QString &typed);
    void listMore();

    Source m_source;
    ClientDataSet *m_rows = nullptr;
};
