// Taking the result grids out of the program: CSV export read back by a CSV parser,
// printing to PDF and the print preview, and the "打印" buttons' messages.
#include "PdfWords.h"
#include "ReportsKit.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "Field.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "GridReportMenu.h"
#include "InvoicePrint.h"
#include "TFrmchhzquery.h"
#include "TFrmchhzresult.h"
#include "TFrmkhhzquery.h"
#include "TFrmkhhzresult.h"
#include "TFrmxsdquery.h"
#include "TFrmxsdresult.h"
#include "TFrmywyhzquery.h"
#include "TFrmywyhzresult.h"
#include "Tdm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace reports;

namespace {
// RFC 4180: quoted fields may hold commas, doubled quotes and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one; there, commas and line breaks are plain
    // text.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            // Two quotes inside a quoted field stand for one, and the second is skipped. The field
            // "橙汁""鲜榨""" becomes 橙汁"鲜榨": two pairs give a quote each and the last single one
            // closes.
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                // The closing quote does not end the field; the comma or line break after it does.
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row.append(field);
            // Only the pair CR LF ends a row; either character alone falls through and becomes
            // part of the field.
            field.clear();
        } else if (ch == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            ++i;
        } else {
            field += ch;
        }
    }
    // Picks up a last row without a line break. When the text ends with CR LF both are empty by
    // now, so no extra blank row is added.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

// Runs the query of the named report and returns its window through the common base class. Any
// name other than the first three gives the customer summary. The pointer is null if the query
// opened no window, so callers check it.
QueryResultWindow *openResult(const QByteArray &which)
{
    if (which == "list") {
        runQuery(Frmxsdquery);
        return Frmxsdresult;
    }
    if (which == "goods") {
        runQuery(Frmchhzquery);
        return Frmchhzresult;
    }
    if (which == "salespersons") {
        runQuery(Frmywyhzquery);
        return Frmywyhzresult;
    }
    runQuery(Frmkhhzquery);
    return Frmkhhzresult;
}

struct PreviewSeen {
    QString title;
    // Stays at -1 when no preview was seen, which no real page count can equal.
    int pages = -1;
};

// Answers the next print preview: notes its title and pages, then closes it.
void watchPreview(QObject *context, PreviewSeen &seen)
{
    // Must be called before the action that opens the preview, since the preview is modal and
    // blocks its caller. The timer then fires inside the preview's loop. seen is held by reference
    // and has to live until that moment.
    QTimer::singleShot(0, context, [&seen] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen.title = dialog->windowTitle();
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // Lays the pages out now, so that the count read next does not depend on when the
            // widget would have painted itself.
            preview->updatePreview();
            seen.pages = preview->pageCount();
        }
        // Ends the modal loop, so that the click or trigger that opened the preview returns to the
        // test.
        dialog->reject();
    });
}

} // namespace

class ReportOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_kit = std::make_unique<ReportsKit>(); }
    void cleanupTestCase() { m_kit.reset(); }
    void cleanup();

    void csvRoundTrip_data();
    void csvRoundTrip();
    void csvCancelledWritesNothing();
    void csvUnwritablePathIsReported();
    void printToPdf_data();
    void printToPdf();
    void manyRowsPrintOnSeveralPages();
    void printPreviewShowsPages();
    void printButtonsOpenThePreview_data();
    void printButtonsOpenThePreview();
    void printSelectedInvoices_data();
    void printSelectedInvoices();

private:
    std::unique_ptr<ReportsKit> m_kit;
    Dialogs::Recorder m_recorder;
    // Shared by all tests of the class and deleted with the test object, so files left by one test
    // are still there in the next.
    QTemporaryDir m_dir;
};

// Runs after every data row; messages are cleared after the windows, so none raised while closing
// is carried over.
void ReportOutput::cleanup()
{
    m_kit->closeWindows();
    m_recorder.clear();
}

void ReportOutput::csvRoundTrip_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::newRow("sales-order list") << QByteArray("list");
    QTest::newRow("customer summary") << QByteArray("summary");
}

// Exports the grid through its menu action, parses the file again and compares each title and cell
// with the model.
void ReportOutput::csvRoundTrip()
{
    QFETCH(QByteArray, which);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    const QString path = m_dir.filePath(QString::fromLatin1(which));
    // Answers the save dialog in the user's place and must stay in scope while the action runs.
    // The path has no ending: "list" is given, and the file is expected as "list.csv".
    GridExport::ScriptedSavePath answer(path);
    QAction *exportAction = GridReportMenu::exportAction(window->DBGrid1);
    QVERIFY(exportAction);
    QCOMPARE(exportAction->text(), QStringLiteral("导出CSV文件..."));
    exportAction->trigger();
    QVERIFY(m_recorder.shown().isEmpty());
    QCOMPARE(answer.suggestedName(), window->windowTitle() + QStringLiteral(".csv"));

    QFile file(path + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file starts with the three-byte UTF-8 mark, which mid(3) then skips; left in, it would
    // become part of the first title.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
    const QAbstractItemModel *model = window->DBGrid1->model();
    // One row more than the model, because the first holds the column titles.
    QCOMPARE(rows.size(), model->rowCount() + 1);
    for (int column = 0; column < model->columnCount(); ++column)
        QCOMPARE(rows[0].value(column), model->headerData(column, Qt::Horizontal).toString());
    bool comma = false;
    bool quote = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        // Checked before the cells are read by index, since a stray comma would change the number
        // of fields.
        QCOMPARE(rows[row + 1].size(), model->columnCount());
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString cell = rows[row + 1][column];
            QCOMPARE(cell, model->data(model->index(row, column)).toString());
            // Notes whether the names with a comma and with quotes came up, so the test cannot
            // pass on plain text alone.
            comma |= cell == QStringLiteral("雪碧,柠檬味");
            quote |= cell == QStringLiteral("橙汁\"鲜榨\"");
        }
    }
    QVERIFY(comma && quote); // the seed's awkward names made the trip
    QVERIFY(!bytes.contains("3.5000")); // numbers as held, not padded
}

void ReportOutput::csvCancelledWritesNothing()
{
    QueryResultWindow *window = openResult("summary");
    // An empty path is how a cancelled save dialog answers. The braces are needed: with round
    // brackets this line would declare a function.
    GridExport::ScriptedSavePath cancel{QString()};
    // Earlier tests may have left files in the shared folder, so the count is compared with its
    // value before the action and not with zero.
    const int before = QDir(m_dir.path()).entryList(QDir::Files).size();
    GridReportMenu::exportAction(window->DBGrid1)->trigger();
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), before);
    QVERIFY(m_recorder.shown().isEmpty());
}

void ReportOutput::csvUnwritablePathIsReported()
{
    QueryResultWindow *window = openResult("summary");
    // The folder in this path was never created, so the file cannot be opened for writing.
    GridExport::ScriptedSavePath answer(m_dir.filePath(QStringLiteral("no-such-folder/out.csv")));
    GridReportMenu::exportAction(window->DBGrid1)->trigger();
    QCOMPARE(m_recorder.shown().size(), 1);
    QVERIFY(m_recorder.shown().first().kind == Dialogs::Kind::ErrorReport);
    QVERIFY2(m_recorder.shown().first().text.contains(QStringLiteral("out.csv")),
             qPrintable(m_recorder.shown().first().text));
}

void ReportOutput::printToPdf_data()
{
    // Adds the same column and rows to this test's own table, so both outputs are tried on the
    // same two windows.
    csvRoundTrip_data();
}

void ReportOutput::printToPdf()
{
    QFETCH(QByteArray, which);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    const QString path = m_dir.filePath(QString::fromLatin1(which) + QStringLiteral(".pdf"));
    // The title, conditions and totals come from the window through the callback, while the cells
    // come from its grid.
    const int pages = GridPrint::printToPdf(GridReportMenu::reportOf(window->DBGrid1, [window] { return window->report(); }), path);
    QCOMPARE(pages, 1);
    QVERIFY(QFileInfo(path).size() > 0);
    const QString text = pdfPlainText(path);
    QVERIFY2(text.contains(window->windowTitle()), qPrintable(text));
    // The conditions belong to the printed page, as does the total below, which must match the
    // window's label.
    QVERIFY2(text.contains(QStringLiteral("业务日期：2024-01-01 至 2024-12-31")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("华联超市")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("数量合计：") + window->Label1->text()), qPrintable(text));
}

// Uses a model of its own, since the seeded invoices fill only one page. Rows are labelled from 1
// and columns from 0, so the first cell is 行1列0 and the last 行400列2.
void ReportOutput::manyRowsPrintOnSeveralPages()
{
    QStandardItemModel model(400, 3);
    for (int row = 0; row < 400; ++row)
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("行%1列%2").arg(row + 1).arg(column)));
    model.setHorizontalHeaderLabels({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    GridReport report;
    report.title = QStringLiteral("多页报表");
    // The report keeps only a pointer, so the model has to outlive the printing.
    report.model = &model;
    const QString path = m_dir.filePath(QStringLiteral("many.pdf"));
    const int pages = GridPrint::printToPdf(report, path);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    const QString text = pdfPlainText(path);
    QVERIFY(text.contains(QStringLiteral("行1列0")));
    QVERIFY(text.contains(QStringLiteral("行400列2")));  // the last row is not lost at a page end
    // 甲 occurs in no cell, so each hit is one printed header.
    QCOMPARE(text.count(QStringLiteral("甲")), pages); // the column titles head every page
    // Readers differ on whether the narrow blanks around the number are spaces.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("第\\s*%1\\s*页").arg(pages))));
}

void ReportOutput::printPreviewShowsPages()
{
    QueryResultWindow *window = openResult("list");
    QAction *printAction = GridReportMenu::printAction(window->DBGrid1);
    QVERIFY(printAction);
    QCOMPARE(printAction->text(), QStringLiteral("打印..."));
    PreviewSeen seen;
    watchPreview(this, seen);
    // Returns only after the watcher has closed the preview, so seen is filled in by the next
    // line.
    printAction->trigger();
    QVERIFY(m_recorder.shown().isEmpty());
    QCOMPARE(seen.pages, 1);
    QVERIFY(seen.title.contains(window->windowTitle()));
}

void ReportOutput::printButtonsOpenThePreview_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::newRow("sales-order list") << QByteArray("list");
    QTest::newRow("customer summary") << QByteArray("summary");
    QTest::newRow("goods summary") << QByteArray("goods");
    QTest::newRow("salesperson summary") << QByteArray("salespersons");
}

// Presses the button in the window itself, where printPreviewShowsPages() uses the grid's menu
// action.
void ReportOutput::printButtonsOpenThePreview()
{
    QFETCH(QByteArray, which);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    PreviewSeen seen;
    watchPreview(this, seen);
    QTest::mouseClick(window->n_print, Qt::LeftButton);
    QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
    QCOMPARE(seen.title, QStringLiteral("打印预览 - ") + window->windowTitle());
    QCOMPARE(seen.pages, 1);
}

void ReportOutput::printSelectedInvoices_data()
{
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<QStringList>("invoices");
    // The list of 2024 holds the lines of XS001 to XS004 (never those numbered " ").
    QTest::newRow("nothing selected: every invoice of the list") << QList<int>{}
                                                                 << QStringList{"XS001", "XS002", "XS003", "XS004"};
    // The numbers are left empty here; the test collects them from the rows it selects.
    QTest::newRow("two lines of one invoice and one of another") << QList<int>{0, 1, 2} << QStringList();
}

// Compares the invoice numbers derived from the grid's selection with those expected, then checks
// that the preview has one page for each.
void ReportOutput::printSelectedInvoices()
{
    QFETCH(QList<int>, selectedRows);
    QFETCH(QStringList, invoices);
    // The list query gives a TFrmxsdresult, so the cast down from the base class holds; a null
    // pointer stays null and is caught next.
    auto *window = static_cast<TFrmxsdresult *>(openResult("list"));
    QVERIFY(window);
    QItemSelectionModel *selection = window->DBGrid1->selectionModel();
    // The window may open with a current cell selected, and the first row of the data needs none.
    selection->clearSelection();
    const ClientDataSet &rows = *dm->ClientDataSetxsdview;
    // The number is looked up by field name in the data set, because its place there need not be
    // its column in the grid.
    const int number = rows.findField(QStringLiteral("xsdid"))->index();
    QStringList expected = invoices;
    for (int row : selectedRows) {
        // Selects one cell, not the row: any selected cell is enough to mark its line, even
        // outside the number column.
        selection->select(window->DBGrid1->model()->index(row, 3), QItemSelectionModel::Select);
        const QString xsdid = rows.valueAt(row, number).toString();
        // Several lines of one invoice add its number once, as the invoice is printed once.
        if (!expected.contains(xsdid))
            expected << xsdid;
    }
    QStringList found = InvoicePrint::numbersIn(*window->DBGrid1, rows);
    found.sort();
    // Both lists are sorted, because the test does not fix the order in which the invoices are
    // returned.
    expected.sort();
    QCOMPARE(found, expected);

    QAction *action = window->printInvoicesAction();
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("打印所选发票..."));
    QVERIFY(window->DBGrid1->actions().contains(action));
    PreviewSeen seen;
    watchPreview(this, seen);
    action->trigger();
    QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
    // With nothing selected this means four pages, XS001 to XS004.
    QCOMPARE(seen.pages, expected.size()); // one page per invoice
    QVERIFY(seen.title.contains(QStringLiteral("销售发票")));
}

// The moc output of the class above is included after it, because the class is defined in this
// .cpp.
REPORTS_TEST_MAIN(ReportOutput)
#include "tst_reports_output.moc"
