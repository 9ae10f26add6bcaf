#pragma once
// The sales invoice window "销售开票": browse the stored invoices one header at a
// time with their lines below, issue new ones, edit those not audited, delete them
// with their lines, cancel whatever is pending, and save header and lines together.
//
// States: browsing, a new invoice (after "增加", EditorState's Insert) and a change
// (after "修改", Edit), held by the editor base alone. While the window edits,
// the invoice stays open until it is saved or given up: a save the server refuses
// keeps everything the operator typed, and the navigator does not leave the invoice.
#include "GridPrint.h"
#include "InvoiceBook.h"
#include "TRecordEditor.h"

class DBEdit;
class QAction;
class DBGrid;
class DBNavigator;
class QFrame;
class QKeyEvent;
class QLabel;
class QToolButton;

class TFrmkp : public TRecordEditor {
    Q_OBJECT
public:
    explicit TFrmkp(QWidget *owner = nullptr);
    ~TFrmkp() override;

    QToolButton *n_print = nullptr;
    QToolButton *n_insertone = nullptr;
    QToolButton *n_deleteone = nullptr;
    QToolButton *n_audit = nullptr;   // 审核
    QToolButton *n_unaudit = nullptr; // 弃审

    QFrame *Panel1 = nullptr; // command bar
    QFrame *Panel5 = nullptr; // navigator and hints
    QFrame *Panel4 = nullptr; // header fields
    QFrame *Panel2 = nullptr; // lines
    QFrame *Panel3 = nullptr; // operator and auditor
    DBNavigator *DBNavigator1 = nullptr;
    QLabel *Label7 = nullptr; // hint: customer and salesperson codes
    QLabel *Label8 = nullptr; // hint: goods

    DBEdit *DBEdit1 = nullptr; // xsdid, invoice number
    DBEdit *DBEdit2 = nullptr; // rq
    DBEdit *DBEdit3 = nullptr; // khid
    DBEdit *DBEdit4 = nullptr; // khname
    DBEdit *DBEdit5 = nullptr; // ywyid
    DBEdit *DBEdit6 = nullptr; // ywyname
    DBEdit *DBEdit7 = nullptr; // username, never editable
    DBEdit *DBEdit8 = nullptr; // shrname, never editable
    DBGrid *DBGrid1 = nullptr; // the current invoice's lines

    // What the line grid's "导出CSV文件..." and "打印..." take out: the invoice on show.
    GridReport linesReport() const;
    // The line grid's "修改记录...": the change history of the invoice on show.
    QAction *historyAction() const { return m_history; }

protected:
    void FormCreate();
    void FormShow() override;
    void FormClose() override;
    void ToggleEditing() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

protected slots:
    void n_insertClick() override;
    void n_editClick() override;
    void n_deleteClick() override;
    void n_cancelClick() override;
    void n_saveClick() override;
    void n_refreshClick() override;
    void n_printClick();
    void n_insertoneClick();
    void n_deleteoneClick();
    void n_auditClick();
    void n_unauditClick();
    void historyClick();
    void DBEdit3KeyPress(QKeyEvent *event);
    void DBEdit5KeyPress(QKeyEvent *event);
    void DBEdit3DblClick();
    void DBEdit5DblClick();
    void DBGrid1KeyPress(QKeyEvent *event);

private:
    void buildCommandBar();
    void buildHintBar();
    void buildHeader();
    void buildLines();
    void buildFooter();
    // Writes text still pending in an edit or an open grid cell into its field; false,
    // after the refusal was reported, when a cell's field refuses its text.
    bool flushTypedText();
    // Leaves editing after a save or cancel: ToggleEditing, then DBEdit1 disabled.
    void backToBrowse();
    void auditCurrent(InvoiceAudit::Action action);

    InvoiceBook m_book;
    QAction *m_history = nullptr;
};

// The open invoice window, set by OpenChildForm; nullptr when none is open.
extern TFrmkp *Frmkp;
