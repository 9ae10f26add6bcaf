// The invoice window beside every other window of the client: editors, look-ups and
// result windows share the data module's sets, and no window's opening or closing
// may leave the other without the rows it shows, the sets its commands need, or
// the line being typed.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "InvoiceKit.h"
#include "OpenChildForm.h"
#include "ReportingApplication.h"
#include "TFrmch.h"
#include "TFrmchfl.h"
#include "TFrmkh.h"
#include "TFrmchhzresult.h"
#include "TFrmkhhzresult.h"
#include "TFrmkp.h"
#include "TFrmxsdresult.h"
#include "TFrmywy.h"
#include "TFrmywyhzresult.h"
#include "TMainForm.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>

using namespace invoicekit;

namespace {

// The three look-ups are modal dialogs called from the invoice window; the other eight are windows
// that stay open beside it. openPartner() can open only the latter.
enum class Partner {
    Customers,
    Salespersons,
    Classifications,
    Goods,
    CustomerLookup,
    SalespersonLookup,
    GoodsLookup,
    SalesList,
    Summary,
    GoodsSummary,
    SalespersonSummary,
};

void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Runs `drive` on the modal dialog that the next command shows; never hangs.
void whenModalShows(const std::function<void(QDialog *)> &drive)
{
    // Arm this directly before the command: the zero timer fires in the dialog's own event loop.
    // The function is copied into the lambda, so a temporary may be passed.
    QTimer::singleShot(0, [drive] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        drive(dialog);
        // A failed check inside drive returns from drive alone and may leave the dialog open.
        // Rejecting it ends the modal loop, so the command that showed it can return.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// Selects the node "(01-001) 碳酸饮料" as a click does.
QWidget *selectLowestNode(TChflTreeEditor *window)
{
    // The whole text has to match, including the name that init() gives to 01-001. Renaming it
    // there without changing it here leaves the tree without a selection.
    const QList<QTreeWidgetItem *> nodes = window->TreeView1->findItems(
        QStringLiteral("(01-001) 碳酸饮料"), Qt::MatchExactly | Qt::MatchRecursive);
    if (nodes.size() == 1)
        window->TreeView1->setCurrentItem(nodes.first());
    return window;
}

// The rows are positions in the look-up, counted from 0: {0, 1} takes G01 and G02, {3} takes G04.
// The pointer `listed` may be null; otherwise it must stay valid until the click returns, which is
// when the dialog has closed.
void pickGoods(TFrmkp *w, const QList<int> &rows, int *listed = nullptr)
{
    whenModalShows([rows, listed](QDialog *d) {
        auto *lookup = qobject_cast<TfrmClbm_Fzlr *>(d);
        QVERIFY(lookup);
        if (listed)
            *listed = lookup->DBGrid1->model()->rowCount();
        // A plain click on the first row replaces the selection, and Ctrl adds the others to it.
        for (int row : rows)
            QTest::mouseClick(lookup->DBGrid1->viewport(), Qt::LeftButton,
                              row == rows.first() ? Qt::NoModifier : Qt::ControlModifier,
                              lookup->DBGrid1->visualRect(lookup->DBGrid1->model()->index(row, 1)).center());
        click(lookup->BitBtn1);
    });
    click(w->n_insertone);
}

// Types into a cell of the line grid through its editor and confirms with Enter, as
// an operator does.
void typeCell(DBGrid *grid, int row, int column, const QString &text)
{
    const QModelIndex cell = grid->model()->index(row, column);
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QLineEdit *editor = nullptr;
    // The viewport may still hold an earlier cell's editor that is hidden and waiting to be
    // deleted, so only a visible box is taken.
    for (QLineEdit *box : grid->viewport()->findChildren<QLineEdit *>())
        if (box->isVisible())
            editor = box;
    QVERIFY2(editor, "no cell editor opened");
    typeInto(editor, text);
    // Enter hands the text over to the grid; without it the cell would still be open when the next
    // one is edited.
    QTest::keyClick(editor, Qt::Key_Return);
}

QStringList gridTexts(const DBGrid *grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts.append(grid->model()->index(row, column).data().toString());
    return texts;
}

} // namespace

// Needed for carrying the enum in the test table, and placed outside the unnamed namespace because
// the macro works at global scope.
Q_DECLARE_METATYPE(Partner)

class TestWindowPairs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<InvoiceKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init()
    {
        // Runs before each table row, so what the previous partner or the saved invoice XS900 left
        // in the database is gone.
        m_kit->reseed();
        // One classification of each level: the goods move under it first, since the
        // database keeps goods under a stored lowest-level classification.
        m_kit->exec(QStringLiteral("update ch set chflid='01-001'"));
        m_kit->exec(QStringLiteral("delete from chfl where chflid='53-001'"));
        // The parent 53 goes after its child 53-001, which leaves 01 and 01-001 as the tree.
        m_kit->exec(QStringLiteral("delete from chfl where chflid='53'"));
        m_kit->exec(QStringLiteral("update chfl set chflname='饮料' where chflid='01'"));
        // This name is part of the node text that selectLowestNode() looks for, so the two must
        // stay alike.
        m_kit->exec(QStringLiteral("update chfl set chflname='碳酸饮料' where chflid='01-001'"));
        m_dialogs = std::make_unique<Dialogs::Recorder>();
    }
    void cleanup()
    {
        // The windows close while the recorder still stands, so a box shown on closing is caught
        // by it.
        m_kit->closeWindows();
        m_dialogs.reset();
    }

    void partnerComingAndGoingLeavesTheInvoiceWhole_data();
    void partnerComingAndGoingLeavesTheInvoiceWhole();
    void invoiceWindowClosingLeavesThePartnerWorking_data();
    void invoiceWindowClosingLeavesThePartnerWorking();

private:
    // Opens the partner window, works in it a little as an operator would, and
    // closes it again; the invoice window stays open, editing.
    void comeAndGo(Partner partner, TFrmkp *w);
    // Opens the partner window (a tree window with its lowest-level node selected).
    QWidget *openPartner(Partner partner);
    static DBGrid *gridOf(QWidget *partner);

    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<Dialogs::Recorder> m_dialogs;
};

// Returns null for the three look-ups, which comeAndGo() drives itself. The result windows show
// sets of the data module, so those sets get their command before the window opens.
QWidget *TestWindowPairs::openPartner(Partner partner)
{
    switch (partner) {
    case Partner::Customers:
        return OpenChildForm(Frmkh, MainForm);
    case Partner::Salespersons:
        return OpenChildForm(Frmywy, MainForm);
    case Partner::Classifications:
        return selectLowestNode(OpenChildForm(Frmchfl, MainForm));
    case Partner::Goods:
        // The lowest-level node filters the goods list to its two rows.
        return selectLowestNode(OpenChildForm(Frmch, MainForm));
    case Partner::SalesList:
        // The set is closed before its command changes and, unlike the summary sets below, it is
        // not opened here.
        dm->ClientDataSetxsdview->setActive(false);
        dm->ClientDataSetxsdview->setCommandText(QStringLiteral("select * from xsdview"));
        return OpenChildForm(Frmxsdresult, MainForm);
    case Partner::Summary:
        // This set is opened with the command it already has.
        dm->ClientDataSethz->setActive(true);
        return OpenChildForm(Frmkhhzresult, MainForm);
    case Partner::GoodsSummary:
        // Closed first, so that opening it reads with the new command even if the set was still
        // open from before.
        dm->ClientDataSetchhz->setActive(false);
        // Invoices are counted with distinct, because the view has a row per line: the same goods
        // on two lines of one invoice count once. Goods without a sale get no row, which is why
        // G04 is missing from the expected list.
        dm->ClientDataSetchhz->setCommandText(QStringLiteral(
            "select chid, chname, ggxh, jldw, sum(quantity1) as sl, sum(money1) as je, count(distinct xsdid) as fps "
            "from xsdview group by chid, chname, ggxh, jldw order by chid"));
        dm->ClientDataSetchhz->setActive(true);
        return OpenChildForm(Frmchhzresult, MainForm);
    case Partner::SalespersonSummary:
        dm->ClientDataSetywyhz->setActive(false);
        // Distinct counts keep an invoice of several lines from counting more than once, both as
        // an invoice and for its customer. The order by fixes the rows that the test compares.
        dm->ClientDataSetywyhz->setCommandText(QStringLiteral(
            "select ywyid, ywyname, count(distinct xsdid) as fps, count(distinct khid) as khs, sum(quantity1) as sl, "
            "sum(money1) as je from xsdview group by ywyid, ywyname order by ywyid"));
        dm->ClientDataSetywyhz->setActive(true);
        return OpenChildForm(Frmywyhzresult, MainForm);
    case Partner::CustomerLookup:
    case Partner::SalespersonLookup:
    case Partner::GoodsLookup:
        break;
    }
    return nullptr;
}

DBGrid *TestWindowPairs::gridOf(QWidget *partner)
{
    // Looks the grid up by object name, so it works for partner windows of different classes; a
    // window without such a grid gives null.
    return partner->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
}

void TestWindowPairs::comeAndGo(Partner partner, TFrmkp *w)
{
    switch (partner) {
    case Partner::CustomerLookup:
    case Partner::SalespersonLookup:
        // The driver is armed before the double click, which returns only when the dialog has
        // closed. Two entries are expected because the database is seeded with two customers and
        // two salespersons.
        whenModalShows([](QDialog *d) {
            auto *list = d->findChild<QListWidget *>(QStringLiteral("ListBox1"));
            QVERIFY(list);
            QCOMPARE(list->count(), 2);
            click(d->findChild<QPushButton *>(QStringLiteral("BitBtn2")));
        });
        QTest::mouseDClick(partner == Partner::CustomerLookup ? w->DBEdit3 : w->DBEdit5, Qt::LeftButton);
        return;
    case Partner::GoodsLookup:
        // The dialog is left through BitBtn2 without picking goods; the caller then expects the
        // same two lines as before.
        whenModalShows([](QDialog *d) { click(d->findChild<QPushButton *>(QStringLiteral("BitBtn2"))); });
        click(w->n_insertone);
        return;
    default:
        break;
    }
    QWidget *window = openPartner(partner);
    QVERIFY(window);
    QVERIFY(gridOf(window));
    // The editors also refresh before they close, so shared sets are read again while the invoice
    // line is still unsaved. The result windows are merely closed.
    if (auto *editor = qobject_cast<TRecordEditor *>(window)) {
        click(editor->n_refresh);
        editor->closeWindow();
    } else {
        window->close();
    }
    // Deletion through deleteLater waits for the event loop. Sending those events here makes the
    // window's destructor run before the invoice is checked, so that what it does to the shared
    // sets is part of the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWindowPairs::partnerComingAndGoingLeavesTheInvoiceWhole_data()
{
    QTest::addColumn<Partner>("partner");
    QTest::newRow("客户档案") << Partner::Customers;
    QTest::newRow("业务员档案") << Partner::Salespersons;
    QTest::newRow("存货分类档案") << Partner::Classifications;
    QTest::newRow("存货档案") << Partner::Goods;
    QTest::newRow("客户代码查询") << Partner::CustomerLookup;
    QTest::newRow("业务员代码查询") << Partner::SalespersonLookup;
    QTest::newRow("存货代码查询") << Partner::GoodsLookup;
    QTest::newRow("销售单查询结果") << Partner::SalesList;
    QTest::newRow("客户业务汇总查询结果") << Partner::Summary;
    QTest::newRow("存货业务汇总查询结果") << Partner::GoodsSummary;
    QTest::newRow("业务员业务汇总查询结果") << Partner::SalespersonSummary;
}

// Types half an invoice, lets the partner come and go, then finishes and saves the same invoice.
// The checks on the recorder come in between, so a box is noticed close to the step that caused
// it.
void TestWindowPairs::partnerComingAndGoingLeavesTheInvoiceWhole()
{
    QFETCH(Partner, partner);
    TFrmkp *w = OpenChildForm(Frmkp, MainForm);
    QTest::qWait(0);
    // A new invoice half typed: two goods with quantity and price, confirmed with Enter.
    click(w->n_insert);
    typeInto(w->DBEdit1, QStringLiteral("XS900"));
    typeInto(w->DBEdit3, QStringLiteral("K01"));
    pickGoods(w, {0, 1});
    QCOMPARE(w->DBGrid1->model()->rowCount(), 2);
    // Columns 4, 5 and 6 are quantity, price and amount.
    typeCell(w->DBGrid1, 0, 4, QStringLiteral("5"));
    typeCell(w->DBGrid1, 0, 5, QStringLiteral("2"));
    typeCell(w->DBGrid1, 1, 4, QStringLiteral("3"));
    typeCell(w->DBGrid1, 1, 5, QStringLiteral("1.5"));
    // The amounts were not typed but follow from the cells: 5 x 2 = 10 and 3 x 1.5 = 4.5.
    QCOMPARE(gridTexts(w->DBGrid1, 6), (QStringList{"10", "4.5"}));

    comeAndGo(partner, w);
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));

    // Back in the invoice window: the lines as typed, the window still adding.
    w->activateWindow();
    QCOMPARE(w->editorMode(), EditorState::Mode::Insert);
    // The same amounts as before the visit show that neither a line nor its values were lost when
    // the partner used the shared sets.
    QCOMPARE(gridTexts(w->DBGrid1, 6), (QStringList{"10", "4.5"}));
    int listed = 0;
    pickGoods(w, {3}, &listed);
    QCOMPARE(listed, 4); // every goods row, whatever the goods editor filtered
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
    QCOMPARE(w->DBGrid1->model()->rowCount(), 3);
    typeCell(w->DBGrid1, 2, 4, QStringLiteral("1"));
    // This line gets its amount instead of its price. The price follows from it, 8 / 1 = 8, and is
    // found in the stored row G04|1|8|8.
    typeCell(w->DBGrid1, 2, 6, QStringLiteral("8"));
    click(w->n_save);
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
    QCOMPARE(w->editorMode(), EditorState::Mode::Browse);
    QCOMPARE(m_kit->rows(QStringLiteral("select chid, quantity1, price1, money1 from xsdzb where xsdid='XS900' "
                                        "order by chid")),
             (QStringList{"G01|5|2|10", "G02|3|1.5|4.5", "G04|1|8|8"}));

    // Browsing shows every invoice's lines, and "刷新" keeps them.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    // The grid follows the invoice that locate() has made current, so it shows that invoice's two
    // lines and not the three of XS900.
    QCOMPARE(gridTexts(w->DBGrid1, 0), (QStringList{"G01", "G02"}));
    click(w->n_refresh);
    QVERIFY(m_dialogs->shown().isEmpty());
    // Located again so that the check does not depend on which invoice is current after the
    // refresh.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    QCOMPARE(gridTexts(w->DBGrid1, 0), (QStringList{"G01", "G02"}));
}

// The look-ups have no rows here: they are modal, so they cannot stay open while the invoice
// window closes.
void TestWindowPairs::invoiceWindowClosingLeavesThePartnerWorking_data()
{
    QTest::addColumn<Partner>("partner");
    QTest::addColumn<QStringList>("shown"); // the first column of the partner's list
    QTest::newRow("客户档案") << Partner::Customers << QStringList{"K01", "K02"};
    QTest::newRow("业务员档案") << Partner::Salespersons << QStringList{"Y01", "Y02"};
    QTest::newRow("存货分类档案") << Partner::Classifications << QStringList{"01", "01-001"};
    // init() has moved the four goods under 01-001, so the selected node lists them all and the
    // first column repeats that code.
    QTest::newRow("存货档案") << Partner::Goods << QStringList{"01-001", "01-001", "01-001", "01-001"};
    // The list has a row per invoice line, so XS001 with its two lines appears twice.
    QTest::newRow("销售单查询结果") << Partner::SalesList << QStringList{"XS001", "XS001", "XS002"};
    QTest::newRow("客户业务汇总查询结果") << Partner::Summary << QStringList{"华联超市", "华联超市", "物美"};
    QTest::newRow("存货业务汇总查询结果") << Partner::GoodsSummary << QStringList{"G01", "G02", "G03"};
    QTest::newRow("业务员业务汇总查询结果") << Partner::SalespersonSummary << QStringList{"Y01", "Y02"};
}

void TestWindowPairs::invoiceWindowClosingLeavesThePartnerWorking()
{
    QFETCH(Partner, partner);
    QFETCH(QStringList, shown);
    QWidget *window = openPartner(partner);
    QVERIFY(window);
    DBGrid *list = gridOf(window);
    // Checked before the invoice window exists, so a later difference comes from its opening,
    // editing or closing.
    QCOMPARE(gridTexts(list, 0), shown);

    TFrmkp *w = OpenChildForm(Frmkp, MainForm);
    QTest::qWait(0);
    click(w->n_edit);
    w->closeWindow(); // while editing: the invoice goes, without a question
    // Runs the delayed deletion now; Frmkp becomes null and the shared sets reach their final
    // state before the partner is examined.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!Frmkp);

    QCOMPARE(gridTexts(list, 0), shown);
    if (auto *editor = qobject_cast<TRecordEditor *>(window)) {
        // The old rows on the screen are not enough: editing, cancelling and refreshing must still
        // find the sets they work on, and without a box.
        click(editor->n_edit);
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
        QVERIFY(editor->isEditing());
        click(editor->n_cancel);
        click(editor->n_refresh);
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
        QCOMPARE(gridTexts(list, 0), shown);
    }
    // The invoices go with the invoice window, unless the goods editor needs their lines.
    QCOMPARE(dm->ClientDataSetxsdtb->active(), partner == Partner::Goods);
}

int main(int argc, char **argv)
{
    // Set before the application object is built, since Qt chooses its platform there; a value
    // given from outside wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quenby"));
    TestWindowPairs test;
    // The number of failures becomes the exit code, so a test runner sees 0 only when the run
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowpairs.moc"
