#pragma once
// The salesperson code look-up "业务员代码查询": lists every salesperson as "code
// name"; a double-click on one, or a click and OK, writes its code into the code
// edit of the invoice window and closes the dialog. Cancel writes nothing.
//
// Created once at start-up and kept for the whole run. The invoice window names its
// salesperson code edit with setCodeEdit when it opens; while no such edit exists
// (or it has been destroyed) a choice writes nothing. Showing the dialog re-opens
// ClientDataSetywy on every salesperson and leaves it open.
#include <QDialog>
#include <QLineEdit>
#include <QPointer>

class QListWidget;
class QPushButton;

class TFrmywyquery : public QDialog {
    Q_OBJECT
public:
    explicit TFrmywyquery(QWidget *owner = nullptr);

    QListWidget *ListBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // OK
    QPushButton *BitBtn2 = nullptr; // Cancel

    // The edit that receives the chosen code (DBEdit5 of the invoice window).
    void setCodeEdit(QLineEdit *edit) { m_codeEdit = edit; }
    QLineEdit *codeEdit() const { return m_codeEdit; }

protected:
    void FormShow();
    void showEvent(QShowEvent *event) override;

private slots:
    void ListBox1DblClick();
    void BitBtn1Click();
    void BitBtn2Click();

private:
    // Writes the selected salesperson's code; with none selected the dialog stays open.
    void chooseSelected();

    QPointer<QLineEdit> m_codeEdit;
};

// Created at start-up (createStartupLookups), lives until the program ends.
extern TFrmywyquery *Frmywyquery;
