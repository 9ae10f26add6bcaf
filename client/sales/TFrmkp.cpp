/*
 * Runs the invoicing window: header edits and a line grid over shared datasets, with m_book doing
 * the work on the stored data. The constructor builds five panels, hooks the controls up to
 * TRecordEditor and opens the book. Two states matter, browsing and editing; ToggleEditing() flips
 * between them, and insert, edit, save and cancel each pair that flip with a step of m_book. Typed
 * text has to pass flushTypedText() before a save or before goods are added, as some of it may
 * still sit in an edit or cell.
 */
#include "TFrmkp.h"
#include "SharedTexts.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "Dialogs.h"
#include "Error.h"
#include "GridReportMenu.h"
#include "HistoryQuery.h"
#include "InvoiceLines.h"
#include "InvoicePrint.h"
#include "InvoiceSource.h"
#include "InvoiceRefusals.h"
#include "LookupResults.h"
#include "TFrmhistoryresult.h"
#include "TFrmkhquery.h"
#include "TFrmywyquery.h"
#include "TMainForm.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"
#include "TotalText.h"
#include "WindowLook.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

TFrmkp *Frmkp = nullptr;

namespace {

const QColor WindowColour(153, 143, 241);
const QColor PanelColour(182, 180, 203);
const QColor MoneyGreen(192, 220, 192);

constexpr int BandHeight = 41;
// Holds three rows of edits: the last starts at 78 and ends at 78 + 21 = 99, inside the 112.
constexpr int HeaderHeight = 112;
constexpr int EditWidth = 121;
constexpr int EditHeight = 21;

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter; both count.
bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A height of 0 leaves the band free to grow, which Panel2 needs for the line grid; the other
// callers get a fixed height.
QFrame *band(QWidget *parent, const char *name, const QColor &colour, int height)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    WindowLook::setBackground(frame, colour);
    if (height > 0)
        frame->setFixedHeight(height);
    return frame;
}

// A caption and its edit at fixed places on a band.
DBEdit *placeEdit(QWidget *panel, const char *name, const QString &caption, const QString &field, int labelX,
                  int editX, int y)
{
    auto *edit = new DBEdit(panel);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDataSource(dm->DataSourcexsdtb);
    edit->setDataField(field);
    edit->setGeometry(editX, y, EditWidth, EditHeight);
    QLabel *label = new QLabel(caption, panel);
    label->setBuddy(edit);
    edit->setAccessibleName(caption);
    // The caption fills the gap up to the edit: from 40 to 136 it is 96 wide, from 344 to 424 it
    // is 80.
    label->setGeometry(labelX, y, editX - labelX, EditHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return edit;
}

} // namespace

TFrmkp::TFrmkp(QWidget *owner)
    : TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Frmkp"));
    setWindowTitle(QStringLiteral("销售开票"));
    resize(699, 456);
    WindowLook::setBackground(this, WindowColour);

    // The five builders come first: the layout, the toggled edits, the Enter chain and the
    // connections below use the widgets they create.
    buildCommandBar();
    buildHintBar();
    buildHeader();
    buildLines();
    buildFooter();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget *w : {static_cast<QWidget *>(Panel1), static_cast<QWidget *>(Panel5),
                       static_cast<QWidget *>(Panel4)})
        layout->addWidget(w);
    layout->addWidget(Panel2, 1);
    layout->addWidget(Panel3);

    setEditedDataSet(dm->ClientDataSetxsdtb);
    setToggledEdits({DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5, DBEdit6});
    // Enter in the customer and salesperson codes confirms them instead.
    setEnterChain({DBEdit1, DBEdit2, DBEdit3});
    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBEdit3);
    setTabOrder(DBEdit3, DBEdit4);
    setTabOrder(DBEdit4, DBEdit5);
    setTabOrder(DBEdit5, DBEdit6);

    connectCommand(DBEdit3, &DBEdit::keyPressed, this, &TFrmkp::DBEdit3KeyPress);
    connectCommand(DBEdit5, &DBEdit::keyPressed, this, &TFrmkp::DBEdit5KeyPress);
    connectCommand(DBEdit3, &DBEdit::doubleClicked, this, &TFrmkp::DBEdit3DblClick);
    connectCommand(DBEdit5, &DBEdit::doubleClicked, this, &TFrmkp::DBEdit5DblClick);
    connectCommand(DBGrid1, &DBGrid::keyPressed, this, &TFrmkp::DBGrid1KeyPress);

    // The look-up may not exist yet, so this is skipped on null; DBEdit5DblClick sets the target
    // again before each use.
    if (Frmywyquery)
        Frmywyquery->setCodeEdit(DBEdit5);
    FormCreate();
}

TFrmkp::~TFrmkp() = default;

void TFrmkp::buildCommandBar()
{
    Panel1 = buttonBar();
    Panel1->setObjectName(QStringLiteral("Panel1"));
    WindowLook::setBackground(Panel1, PanelColour);
    n_print = addBarButton(QStringLiteral("n_print"), QStringLiteral("打印"));
    n_insertone = addBarButton(QStringLiteral("n_insertone"), QStringLiteral("增行"));
    n_deleteone = addBarButton(QStringLiteral("n_deleteone"), QStringLiteral("删行"));
    n_audit = addBarButton(QStringLiteral("n_audit"), QStringLiteral("审核"));
    n_unaudit = addBarButton(QStringLiteral("n_unaudit"), QStringLiteral("弃审"));
    connectCommand(n_print, &QToolButton::clicked, this, &TFrmkp::n_printClick);
    connectCommand(n_insertone, &QToolButton::clicked, this, &TFrmkp::n_insertoneClick);
    connectCommand(n_deleteone, &QToolButton::clicked, this, &TFrmkp::n_deleteoneClick);
    connectCommand(n_audit, &QToolButton::clicked, this, &TFrmkp::n_auditClick);
    connectCommand(n_unaudit, &QToolButton::clicked, this, &TFrmkp::n_unauditClick);
    // The flag tells whether a button is usable while browsing (true) or while editing (false).
    addToggledButton(n_print, true);
    addToggledButton(n_insertone, false);
    addToggledButton(n_deleteone, false);
    // An invoice is audited as stored: never while it is open for changes.
    addToggledButton(n_audit, true);
    addToggledButton(n_unaudit, true);
    // Buttons and left edges pair up by position, twelve of each; a new button needs an entry in
    // both lists.
    placeBarButtons({n_insert, n_edit, n_delete, n_cancel, n_save, n_print, n_refresh, n_insertone, n_deleteone,
                     n_exit, n_audit, n_unaudit},
                    60, {8, 72, 136, 200, 264, 328, 392, 456, 520, 583, 648, 712});
}

void TFrmkp::buildHintBar()
{
    Panel5 = band(this, "Panel5", MoneyGreen, BandHeight);
    DBNavigator1 = new DBNavigator(Panel5);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(dm->DataSourcexsdtb);
    DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next
                                    | DBNavigator::Last);
    DBNavigator1->setGeometry(8, 8, 100, 25);
    // Clicks and keys arrive at the navigator's buttons, not at the navigator itself, so the
    // filter sits on each button. eventFilter() doesn't look at which widget it watches: another
    // widget given this filter would be blocked too while editing.
    for (DBNavigator::Button which : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
        DBNavigator1->button(which)->installEventFilter(this);

    Label7 = new QLabel(QStringLiteral("客户与业务员编号：1，直接录入编号再点回车。2，双击编号输入框。"), Panel5);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(128, 3, 560, 17);
    Label8 = new QLabel(QStringLiteral("对于销售存货的输入：只要点击增行，则自动弹出代码参照框。"), Panel5);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setGeometry(128, 21, 560, 17);
}

void TFrmkp::buildHeader()
{
    Panel4 = band(this, "Panel4", PanelColour, HeaderHeight);
    const int rows[] = {14, 46, 78};
    DBEdit1 = placeEdit(Panel4, "DBEdit1", QStringLiteral("销售发票号："), QStringLiteral("xsdid"), 40, 136, rows[0]);
    DBEdit2 = placeEdit(Panel4, "DBEdit2", QStringLiteral("开票日期："), QStringLiteral("rq"), 344, 424, rows[0]);
    DBEdit3 = placeEdit(Panel4, "DBEdit3", QStringLiteral("客户编号："), QStringLiteral("khid"), 40, 136, rows[1]);
    DBEdit4 = placeEdit(Panel4, "DBEdit4", QStringLiteral("客户名称："), QStringLiteral("khname"), 344, 424, rows[1]);
    DBEdit5 = placeEdit(Panel4, "DBEdit5", QStringLiteral("业务员编号："), QStringLiteral("ywyid"), 40, 136, rows[2]);
    DBEdit6 = placeEdit(Panel4, "DBEdit6", QStringLiteral("业务员名称："), QStringLiteral("ywyname"), 344, 424, rows[2]);
}

void TFrmkp::buildLines()
{
    Panel2 = band(this, "Panel2", WindowColour, 0);
    DBGrid1 = new DBGrid(Panel2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("销售发票明细"));
    DBGrid1->setDataSource(dm->DataSourcexsdzb);
    DBGrid1->setColumns({
        {QStringLiteral("chid"), QStringLiteral("存货编号"), 100},
        {QStringLiteral("chname"), QStringLiteral("存货名称"), 100},
        {QStringLiteral("ggxh"), QStringLiteral("规格型号"), 100},
        {QStringLiteral("jldw"), QStringLiteral("计量单位"), 100},
        {QStringLiteral("quantity1"), QStringLiteral("数量")},
        {QStringLiteral("price1"), QStringLiteral("单价")},
        {QStringLiteral("money1"), QStringLiteral("金额")},
    });
    // Read-only and the infoBk colour belong together as the browsing state; ToggleEditing() flips
    // both from here, so they must start out as this pair.
    DBGrid1->setReadOnly(true);
    DBGrid1->setColor(WindowLook::infoBk());
    // The lambda defers linesReport() until the menu asks for it, so the report describes the
    // invoice on show at that moment.
    GridReportMenu::install(DBGrid1, [this] { return linesReport(); });
    m_history = new QAction(QStringLiteral("修改记录..."), DBGrid1);
    m_history->setObjectName(QStringLiteral("historyAction"));
    DBGrid1->addAction(m_history);
    connectCommand(m_history, &QAction::triggered, this, &TFrmkp::historyClick);
    auto *layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGrid1);
}

void TFrmkp::buildFooter()
{
    Panel3 = band(this, "Panel3", MoneyGreen, BandHeight);
    DBEdit7 = placeEdit(Panel3, "DBEdit7", QStringLiteral("制单人："), QStringLiteral("username"), 40, 136, 10);
    DBEdit8 = placeEdit(Panel3, "DBEdit8", QStringLiteral("审核人："), QStringLiteral("shrname"), 344, 424, 10);
    // Neither edit is in the setToggledEdits list, so switching to editing doesn't enable them.
    for (DBEdit *edit : {DBEdit7, DBEdit8}) {
        edit->setEnabled(false);
        edit->setColor(WindowLook::infoBk());
    }
    DBEdit7->setReadOnly(true);
}

GridReport TFrmkp::linesReport() const
{
    // The invoice on show, header as conditions, its lines as rows.
    GridReport report;
    report.title = QStringLiteral("销售发票明细");
    // One arg() call with several values replaces the placeholders in a single pass, so a name
    // that contains %1 is printed as it is.
    report.conditions = {
        QStringLiteral("销售发票号：%1    开票日期：%2").arg(DBEdit1->text(), DBEdit2->text()),
        QStringLiteral("客户：%1 %2    业务员：%3 %4").arg(DBEdit3->text(), DBEdit4->text(), DBEdit5->text(), DBEdit6->text()),
    };
    const ClientDataSet &lines = *dm->ClientDataSetxsdzb;
    report.totals = {
        texts::quantityTotal(TotalText::of(TotalText::columnSum(lines, QStringLiteral("quantity1")))),
        texts::amountTotal(TotalText::of(TotalText::columnSum(lines, QStringLiteral("money1")))),
    };
    return report;
}

void TFrmkp::FormCreate()
{
    m_book.open();
}

void TFrmkp::FormShow()
{
    TRecordEditor::FormShow(); // edits disabled, the browsing buttons
    // Set again after the base class: the grid isn't among its toggled edits, and it has to stay
    // enabled while browsing so the lines can be selected and scrolled.
    DBGrid1->setReadOnly(true);
    DBGrid1->setEnabled(true);
}

void TFrmkp::FormClose()
{
    // Pending changes go with the window, without a question.
    m_book.close();
}

// Flips the grid relative to its present state, so each change of mode must call this exactly
// once; a second call would undo the first. From browsing, one call makes the grid writable and
// changes infoBk to the window colour.
void TFrmkp::ToggleEditing()
{
    TRecordEditor::ToggleEditing();
    DBGrid1->setReadOnly(!DBGrid1->readOnly());
    DBGrid1->setColor(DBGrid1->color() == WindowLook::infoBk() ? WindowLook::windowColor() : WindowLook::infoBk());
}

void TFrmkp::backToBrowse()
{
    ToggleEditing();
    // n_editClick disables the number after its toggle, so DBEdit1 can be out of step with the
    // other edits. It is set outright here, whatever the toggle made of it.
    DBEdit1->setEnabled(false);
}

// Moves text that is still only in a control into the datasets. The grid cell goes first: if its
// field refuses the text, the method returns false and the header isn't written.
bool TFrmkp::flushTypedText()
{
    if (!DBGrid1->writeOpenEditor())
        return false;
    dm->DataSourcexsdtb->updateRecord();
    return true;
}

// Passes the operator and today's date for the new header; without a main form the name is an
// empty string. The focus then goes to the invoice number, which can be typed for a new invoice
// only.
void TFrmkp::n_insertClick()
{
    // The dataset first: if it cannot take a header, the window stays browsing.
    m_book.beginNew(MainForm ? MainForm->operatorName() : QString(), QDate::currentDate());
    ToggleEditing();
    DBEdit1->setFocus(Qt::OtherFocusReason);
}

void TFrmkp::n_editClick()
{
    switch (m_book.editRefusal()) {
    case InvoiceBook::EditRefusal::NoRecords:
        Dialogs::information(texts::noticeCaption(), texts::nothingToEdit(), this);
        return;
    case InvoiceBook::EditRefusal::Audited:
        Dialogs::information(QString(), QStringLiteral("此单据已审核，不能编辑"), this);
        return;
    case InvoiceBook::EditRefusal::None:
        break;
    }
    m_book.beginEdit();
    ToggleEditing();
    DBEdit1->setEnabled(false); // the number of a stored invoice stays as it is
}

void TFrmkp::n_deleteClick()
{
    if (!m_book.hasHeaders()) {
        Dialogs::information(texts::noticeCaption(), texts::nothingToDelete(), this);
        return;
    }
    if (!Dialogs::confirm(texts::noticeCaption(), texts::confirmDelete(), this))
        return;
    const InvoiceBook::DeleteResult result = m_book.deleteCurrent();
    if (result.refused > 0)
        Dialogs::showMessage(InvoiceRefusals::refusedDelete(result), this);
}

void TFrmkp::n_cancelClick()
{
    m_book.cancelAll();
    backToBrowse();
}

void TFrmkp::n_saveClick()
{
    // A cell whose text its field refuses stays open for correction: nothing is saved.
    if (!flushTypedText())
        return;
    // Only a new invoice's number is tested for uniqueness.
    const bool isNew = editorMode() == EditorState::Mode::Insert;
    const InvoiceBook::SaveResult result = m_book.save(isNew, DBEdit1->text());
    // Only Saved reaches backToBrowse(); the other outcomes return with the window still editing.
    switch (result.outcome) {
    case InvoiceBook::SaveOutcome::NumberTaken:
        Dialogs::information(texts::noticeCaption(), QStringLiteral("销售发票号重复"), this);
        return;
    case InvoiceBook::SaveOutcome::Refused:
        Dialogs::showMessage(InvoiceRefusals::refusedSave(result), this);
        return;
    case InvoiceBook::SaveOutcome::Conflict:
        // The condition tests whether there is an answer, not whether it is true. No answer
        // changes nothing here. True switches to Edit and locks the number; false switches to
        // Insert and unlocks it, so the next save has isNew set and tests the number for
        // uniqueness again.
        if (const std::optional<bool> found =
                InvoiceRefusals::offerStoredVersion(m_book, dm->ClientDataSetxsdtbxsdid->asString(), this)) {
            // Editing the stored invoice, or the input as a new one if it is gone.
            setEditingMode(*found ? EditorState::Mode::Edit : EditorState::Mode::Insert);
            DBEdit1->setEnabled(!*found);
        }
        return;
    case InvoiceBook::SaveOutcome::Saved:
        break;
    }
    backToBrowse();
}

void TFrmkp::n_printClick()
{
    InvoicePrint::preview({InvoiceSource::current(*dm->ClientDataSetxsdtb, *dm->ClientDataSetxsdzb)}, this);
}

void TFrmkp::n_refreshClick()
{
    // Re-reads the stored invoices and opens whatever the window needs that is not
    // open, then the customers, salespersons and goods their look-ups offer; the
    // window only browses here, so nothing is pending.
    m_book.reopenClosed();
    m_book.rereadMasterData();
}

void TFrmkp::n_insertoneClick()
{
    if (!isEditing()) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("请在添加或编辑状态下添加物资"), this);
        return;
    }
    if (!flushTypedText()) // the number typed so far goes with the new lines
        return;
    m_book.rereadGoods(); // the look-up offers the goods as stored now
    {
        // The inner block destroys the look-up before lines are added, so a notice about a
        // duplicate doesn't open on top of it.
        auto lookup = std::make_unique<TfrmClbm_Fzlr>(this);
        lookup->exec();
    }
    // selch carries the picked goods out of the look-up. The callback reports a goods code that
    // the invoice already has.
    InvoiceLines::addGoods(m_book, selch, [this](const QString &chid) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("已有存货编号为") + chid + QStringLiteral("的物资"), this);
    });
}

void TFrmkp::n_deleteoneClick()
{
    if (!InvoiceLines::hasLines()) {
        Dialogs::information(texts::noticeCaption(), texts::nothingToDelete(), this);
        return;
    }
    if (Dialogs::confirm(texts::noticeCaption(), texts::confirmDelete(), this))
        InvoiceLines::deleteCurrentLine();
}

void TFrmkp::n_auditClick()
{
    auditCurrent(InvoiceAudit::Action::Audit);
}

void TFrmkp::n_unauditClick()
{
    auditCurrent(InvoiceAudit::Action::Unaudit);
}

void TFrmkp::auditCurrent(InvoiceAudit::Action action)
{
    if (!m_book.hasHeaders()) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("没有记录可审核"), this);
        return;
    }
    // Done: the footer shows the auditor as stored. Refused: nothing changed. A
    // conflict: the window shows the invoice as it is stored now.
    const AuditAnswer answer = m_book.audit(action);
    if (!answer.done)
        Dialogs::information(texts::noticeCaption(), answer.refusal, this);
}

void TFrmkp::historyClick()
{
    if (!m_book.hasHeaders())
        throw AppError(QStringLiteral("没有可查看修改记录的发票"));
    HistoryQuery::Conditions conditions;
    conditions.xsdid = dm->ClientDataSetxsdtbxsdid->asString();
    TFrmhistoryresult::showHistory(conditions, MainForm);
}

// Confirms the typed customer code on Enter. A known code fills in the name and moves on to the
// salesperson code; an unknown one is reported and cleared, with the focus left here for another
// try.
void TFrmkp::DBEdit3KeyPress(QKeyEvent *event)
{
    if (!isEnter(event))
        return;
    if (const std::optional<QString> name = m_book.customerName(DBEdit3->text())) {
        DBEdit4->setText(*name);
        DBEdit5->setFocus(Qt::OtherFocusReason);
        return;
    }
    Dialogs::error(QStringLiteral("你输入的客户代码不正确"), this);
    DBEdit3->clear();
}

// Works like DBEdit3KeyPress for the salesperson; success leads on to the line grid, which
// completes the path customer, salesperson, lines.
void TFrmkp::DBEdit5KeyPress(QKeyEvent *event)
{
    if (!isEnter(event))
        return;
    if (const std::optional<QString> name = m_book.salespersonName(DBEdit5->text())) {
        DBEdit6->setText(*name);
        DBGrid1->setFocus(Qt::OtherFocusReason);
        return;
    }
    Dialogs::error(QStringLiteral("你输入的业务员代码不正确"), this);
    DBEdit5->clear();
}

void TFrmkp::DBEdit3DblClick()
{
    auto lookup = std::make_unique<TFrmkhquery>(this);
    if (lookup->exec() == QDialog::Accepted)
        DBEdit3->setText(selkhid);
}

void TFrmkp::DBEdit5DblClick()
{
    // The salesperson look-up lives for the whole run and writes the code itself.
    if (Frmywyquery) {
        // The look-up is shared and keeps a target edit, so it is pointed at this window's edit
        // before each opening.
        Frmywyquery->setCodeEdit(DBEdit5);
        Frmywyquery->exec();
    }
}

// Leads Enter through a line: quantity (4) goes to unit price (5), which computes the amount and
// goes to 6; Enter there computes the unit price and goes back to 5. The numbers are positions in
// the column list of buildLines(), so a column added or moved there shifts them. In a read-only
// grid and in columns 0 to 3 the key is left alone.
void TFrmkp::DBGrid1KeyPress(QKeyEvent *event)
{
    if (!isEnter(event) || DBGrid1->readOnly())
        return;
    const int column = DBGrid1->selectedIndex();
    if (column < 4 || column > 6)
        return;
    // The Enter is ours even when the calculation fails: the cell stays where it is.
    event->accept();
    switch (column) {
    case 4: // quantity
        DBGrid1->setSelectedIndex(5);
        break;
    case 5: // unit price
        InvoiceLines::computeAmount();
        DBGrid1->setSelectedIndex(6);
        break;
    case 6: // amount
        InvoiceLines::computeUnitPrice();
        DBGrid1->setSelectedIndex(5);
        break;
    }
}

bool TFrmkp::eventFilter(QObject *watched, QEvent *event)
{
    // The navigator stays usable, but while an invoice is open it does not leave it:
    // moving would post the invoice half typed and put another one under the edits.
    if (isEditing()) {
        switch (event->type()) {
        // Swallowing the press keeps the button from going down, so no click follows; the notice
        // waits for the release.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            Dialogs::information(texts::noticeCaption(), QStringLiteral("请先保存或放弃正在编辑的单据，再翻看其他单据"), this);
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // Keys that would press a focused button are dropped without a notice; others, such as
            // Tab, pass, so the focus can still leave the navigator.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select)
                return true;
            break;
        }
        default:
            break;
        }
    }
    return TRecordEditor::eventFilter(watched, event);
}
