/*
 * Collects the filter values for the sales-line list, runs it and hands the rows to the result
 * window. The constructor lays out the controls at fixed positions, and FormShow refills the
 * operator list. OK leads to runQuery, which turns the entries into one set of conditions, loads
 * ClientDataSetxsdview with them and then sums the matching lines in a second query. Rows reach
 * the result window through that shared dataset, totals through MainForm's TotalSl and TotalJe, so
 * showTotals has to be called again whenever those two change.
 */
#include "TFrmxsdquery.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "EditorLook.h"
#include "OpenChildForm.h"
#include "OperatorNames.h"
#include "QueryDialogLook.h"
#include "TFrmxsdresult.h"
#include "TMainForm.h"
#include "ResultFetch.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>

TFrmxsdquery *Frmxsdquery = nullptr;

using namespace QueryDialogLook;

namespace {
QLabel *textLabel(QWidget *parent, const QString &text, int pixelSize, const QPoint &at)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    label->adjustSize();
    label->move(at);
    return label;
}
} // namespace

TFrmxsdquery::TFrmxsdquery(QWidget *owner)
    : QDialog(owner, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("Frmxsdquery"));
    setWindowTitle(QStringLiteral("销售发票明细查询"));
    EditorLook::applyWindowLook(this);

    Label1 = new QLabel(QStringLiteral("销售单明细查询"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont title = WindowLook::songTi(18);
    QStringList families = title.families();
    // Each prepend goes in front of the last, so the font is looked up as 隶书, then LiSu, then the
    // families songTi supplied.
    families.prepend(QStringLiteral("LiSu"));
    families.prepend(QStringLiteral("隶书"));
    title.setFamilies(families);
    title.setPixelSize(24);
    Label1->setFont(title);
    QPalette maroon = Label1->palette();
    maroon.setColor(QPalette::WindowText, QColor(128, 0, 0));
    Label1->setPalette(maroon);
    Label1->adjustSize();
    // Centres the title in the 619-pixel width fixed below: a label 219 wide lands at x = 200. It
    // relies on the adjustSize just before, and the two widths must change together.
    Label1->move((619 - Label1->width()) / 2, 12);
    textLabel(this, QStringLiteral("请输入查询条件："), 19, QPoint(24, 60));
    textLabel(this, QStringLiteral("注意：本多重条件查询功能未做完全。"), 13, QPoint(330, 66));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setGeometry(8, 92, 603, 124);

    // Row 1
    dp1 = datePicker(this, QStringLiteral("dp1"), QPoint(90, 104));
    dp2 = datePicker(this, QStringLiteral("dp2"), QPoint(218, 104));
    Edit3 = edit(this, QStringLiteral("Edit3"), QRect(370, 104, 100, 20));
    Edit4 = edit(this, QStringLiteral("Edit4"), QRect(506, 104, 100, 20));
    captionFor(QStringLiteral("业务日期："), dp1);
    between(QStringLiteral("-------"), dp1, dp2);
    captionFor(QStringLiteral("发票号："), Edit3);
    between(QStringLiteral("-------"), Edit3, Edit4);
    // Row 2
    Edit5 = edit(this, QStringLiteral("Edit5"), QRect(88, 144, 100, 20));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setGeometry(242, 144, 110, 20);
    Edit8 = edit(this, QStringLiteral("Edit8"), QRect(400, 144, 90, 20));
    Edit9 = edit(this, QStringLiteral("Edit9"), QRect(522, 144, 85, 20));
    captionFor(QStringLiteral("客户编码："), Edit5);
    captionFor(QStringLiteral("制单人："), ComboBox1);
    captionFor(QStringLiteral("数量："), Edit8);
    between(QStringLiteral("------"), Edit8, Edit9);
    // Row 3
    Edit7 = edit(this, QStringLiteral("Edit7"), QRect(90, 184, 100, 20));
    Edit6 = edit(this, QStringLiteral("Edit6"), QRect(282, 184, 96, 20));
    Edit10 = edit(this, QStringLiteral("Edit10"), QRect(426, 184, 80, 20));
    Edit11 = edit(this, QStringLiteral("Edit11"), QRect(530, 184, 80, 20));
    captionFor(QStringLiteral("存货编码："), Edit7);
    captionFor(QStringLiteral("业务员编码："), Edit6);
    captionFor(QStringLiteral("金额："), Edit10);
    between(QStringLiteral("------"), Edit10, Edit11);
    // The input controls are children of the dialog, not of Panel1, so their coordinates count
    // from the dialog's corner. Lowering the frame keeps it behind them.
    Panel1->lower();

    BitBtn1 = okButton(this, QPoint(136, 272));
    BitBtn2 = cancelButton(this, QPoint(392, 272));
    // Follows the rows on screen, not the numbers in the names: Edit9 leads to Edit7, then Edit6.
    tabOrder({dp1, dp2, Edit3, Edit4, Edit5, ComboBox1, Edit8, Edit9, Edit7, Edit6, Edit10, Edit11, BitBtn1,
                 BitBtn2});
    WindowLook::fixAndCentre(this, QSize(619, 327));

    connectCommand(BitBtn1, &QPushButton::clicked, this, &TFrmxsdquery::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &TFrmxsdquery::BitBtn2Click);
}

void TFrmxsdquery::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window; skipping them leaves the operator list and choice alone.
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void TFrmxsdquery::FormShow()
{
    OperatorNames::refill(ComboBox1);
}

SalesListEntries TFrmxsdquery::entries() const
{
    SalesListEntries e;
    e.username = ComboBox1->currentText();
    e.from = dp1->date();
    e.to = dp2->date();
    e.xsdidFrom = Edit3->text();
    e.xsdidTo = Edit4->text();
    e.khid = Edit5->text();
    e.ywyid = Edit6->text();
    e.chid = Edit7->text();
    e.quantityFrom = Edit8->text();
    e.quantityTo = Edit9->text();
    e.moneyFrom = Edit10->text();
    e.moneyTo = Edit11->text();
    return e;
}

void TFrmxsdquery::BitBtn1Click()
{
    // OK ends the dialog whether the query ran or failed.
    const auto endDialog = qScopeGuard([this] { done(QDialog::Accepted); });
    runQuery();
}

void TFrmxsdquery::BitBtn2Click()
{
    reject();
}

void TFrmxsdquery::runQuery()
{
    const SalesListEntries typed = entries();
    // One set of conditions serves both list and totals, so the sums cover the same lines as the
    // rows.
    const SqlCommand conditions = SalesListQuery::conditions(typed);

    ResultFetch::openInPackets(*dm->ClientDataSetxsdview, SalesListQuery::list(conditions), QStringLiteral("rq"),
                               ResultFetch::listPacketRows());
    // Reached only if the list opened; an exception above leaves the entries in place. The copy in
    // typed still serves the description at the end.
    clearEntries();
    // Blanks the last query's sums, so they don't stand beside the new rows while the new ones are
    // computed.
    MainForm->TotalSl.clear();
    MainForm->TotalJe.clear();
    TFrmxsdresult *result = OpenChildForm(Frmxsdresult, this);
    result->showTotals();
    // The first rows show before the database has summed every matching line.
    result->repaint();
    // Blocks until the sums arrive, which is why the repaint comes first. If it throws, the window
    // stays open with its rows and blank totals.
    const ResultFetch::Totals totals = ResultFetch::totals(dm->SocketConnection1, SalesListQuery::totals(conditions));
    MainForm->TotalSl = totals.quantity;
    MainForm->TotalJe = totals.amount;
    // An open window shows the totals of the new rows, not those of its first query.
    result->showTotals();
    result->setConditions(SalesListQuery::describe(typed));
}

void TFrmxsdquery::clearEntries()
{
    for (QLineEdit *edit : {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11})
        edit->clear();
    // The list goes as well as the text; FormShow fills it again at the next showing.
    ComboBox1->clear();
    ComboBox1->clearEditText();
}
