// Printing sales invoices from the invoice window and by number, offscreen, against a
// real server: the preview of the invoice on show, and the document's text as a PDF
// reader finds it.
#include "ClientDataSet.h"
#include "Dialogs.h"
#include "Error.h"
#include "InvoiceDocument.h"
#include "InvoiceKit.h"
#include "InvoiceSource.h"
#include "OpenChildForm.h"
#include "PdfWords.h"
#include "ReportingApplication.h"
#include "TFrmkp.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace invoicekit;

// Runs the print path against one InvoiceKit shared by the whole run, whose data is reseeded
// before each test. Two tests start from the record on show in the shared invoice sets of dm, the
// other two ask InvoiceSource by number. InvoiceDocument then writes the invoices as PDF files
// into a temporary directory, and PdfWords reads them back as lines of text for comparison.
// Messages raised during a test go to a recorder that lives from init to cleanup.
class TestInvoicePrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<InvoiceKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void init();
    void cleanup();

    void printShowsTheInvoiceOnShow();
    void documentOfTheInvoiceOnShow();
    void invoicesByNumber();
    void unknownNumbersAreNamed();

private:
    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<Dialogs::Recorder> m_dialogs;
    QTemporaryDir m_dir;
};

void TestInvoicePrint::init()
{
    m_kit->reseed();
    m_dialogs = std::make_unique<Dialogs::Recorder>();
}

void TestInvoicePrint::cleanup()
{
    // The windows close while the recorder still exists, so a message raised by closing them is
    // still recorded.
    m_kit->closeWindows();
    m_dialogs.reset();
}

void TestInvoicePrint::printShowsTheInvoiceOnShow()
{
    TFrmkp *w = OpenChildForm(Frmkp, MainForm);
    QTest::qWait(0);
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    QVERIFY(w->n_print->isEnabled());
    QString title;
    int pages = -1;
    // Queued before the click because the click does not return while the modal preview is open;
    // the preview's own event loop runs this. If no preview comes up, the title stays empty and
    // pages stays -1, and the comparisons below fail.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        title = dialog->windowTitle();
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // The page count is known once the preview has been generated, so that is forced here.
            preview->updatePreview();
            pages = preview->pageCount();
        }
        // Ends the modal loop so that the click below returns.
        dialog->reject();
    });
    QTest::mouseClick(w->n_print, Qt::LeftButton);
    QVERIFY(m_dialogs->shown().isEmpty());
    QCOMPARE(title, QStringLiteral("打印预览 - 销售发票 XS001"));
    QCOMPARE(pages, 1);
    QVERIFY(!w->isEditing()); // printing changes nothing
}

void TestInvoicePrint::documentOfTheInvoiceOnShow()
{
    TFrmkp *w = OpenChildForm(Frmkp, MainForm);
    QTest::qWait(0);
    QVERIFY(w);
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    // Reads from the records the two shared sets stand on, so the locate above decides which
    // invoice is printed.
    const Invoice invoice = InvoiceSource::current(*dm->ClientDataSetxsdtb, *dm->ClientDataSetxsdzb);
    const QString path = m_dir.filePath(QStringLiteral("shown.pdf"));
    InvoiceDocument::writePdf({invoice}, path);
    const PdfWords pdf(path);
    QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
    QCOMPARE(pdf.lineOf(QStringLiteral("销售发票")), QStringLiteral("销售发票"));
    QCOMPARE(pdf.lineOf(QStringLiteral("销售发票号：XS001")), QStringLiteral("销售发票号：XS001 开票日期：2024-01-05"));
    QCOMPARE(pdf.lineOf(QStringLiteral("客户：K01")), QStringLiteral("客户：K01 华联超市 业务员：Y01 王五"));
    // 10 × 3.5 gives 35.00 and 2 × 3 gives 6.00, hence the totals of 12 and 41.00. Amounts print
    // with two decimals, prices as short as they are.
    QCOMPARE(pdf.lineOf(QStringLiteral("G01")), QStringLiteral("G01 可乐 500ml 瓶 10 3.5 35.00"));
    QCOMPARE(pdf.lineOf(QStringLiteral("G02")), QStringLiteral("G02 雪碧 500ml 瓶 2 3 6.00"));
    QCOMPARE(pdf.lineOf(QStringLiteral("数量合计：12")), QStringLiteral("数量合计：12"));
    QCOMPARE(pdf.lineOf(QStringLiteral("金额合计：41.00")), QStringLiteral("金额合计：41.00"));
    QCOMPARE(pdf.lineOf(QStringLiteral("金额大写：人民币肆拾壹元整")), QStringLiteral("金额大写：人民币肆拾壹元整"));
    QCOMPARE(pdf.lineOf(QStringLiteral("制单人：张三")), QStringLiteral("制单人：张三 审核人："));
}

void TestInvoicePrint::invoicesByNumber()
{
    // Fetched through a set of their own: the shared invoice sets stay as they were.
    dm->ClientDataSetxsdtb->close();
    // XS002 is asked for twice and comes back once; the result keeps the order of first mention,
    // not the order of the numbers.
    const QList<Invoice> invoices =
        InvoiceSource::fetch(dm->SocketConnection1, {QStringLiteral("XS002"), QStringLiteral("XS001"), QStringLiteral("XS002")});
    QVERIFY(!dm->ClientDataSetxsdtb->active());
    QCOMPARE(invoices.size(), 2);
    QCOMPARE(invoices[0].xsdid, QStringLiteral("XS002"));
    QCOMPARE(invoices[0].shrname, QStringLiteral("李四"));
    QCOMPARE(invoices[0].lines.size(), 1);
    QCOMPARE(invoices[1].lines.size(), 2);
    QCOMPARE(invoices[1].lines[0].chid, QStringLiteral("G01"));
    QCOMPARE(invoices[1].lines[1].chid, QStringLiteral("G02"));
    const QString path = m_dir.filePath(QStringLiteral("numbers.pdf"));
    QCOMPARE(InvoiceDocument::writePdf(invoices, path), 2);
    const PdfWords pdf(path);
    QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
    // Pages count from 0: each of the two invoices has a page of its own, in the order fetched.
    QCOMPARE(pdf.find(QStringLiteral("销售发票号：XS002")).first().page, 0);
    QCOMPARE(pdf.find(QStringLiteral("销售发票号：XS001")).first().page, 1);
    QCOMPARE(pdf.lineOf(QStringLiteral("G03")), QStringLiteral("G03 矿泉水 550ml 瓶 1 2 2.00"));
    QCOMPARE(pdf.lineOf(QStringLiteral("审核人：李四")), QStringLiteral("制单人：张三 审核人：李四"));
    QCOMPARE(pdf.find(QStringLiteral("金额大写：人民币贰元整")).size(), 1);
}

void TestInvoicePrint::unknownNumbersAreNamed()
{
    // One missing number refuses the whole request, although XS001 exists; the message names the
    // missing ones in the order asked, joined by "、".
    try {
        InvoiceSource::fetch(dm->SocketConnection1, {QStringLiteral("XS001"), QStringLiteral("NO1"), QStringLiteral("NO2")});
        QFAIL("unknown numbers were not refused");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("没有这些销售发票：NO1、NO2"));
    }
}

int main(int argc, char **argv)
{
    // A platform already chosen in the environment wins. The variable has to be set before the
    // application object, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quenby"));
    TestInvoicePrint test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_invoiceprint.moc"
