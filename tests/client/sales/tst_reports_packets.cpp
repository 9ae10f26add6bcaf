// The list and summary windows over results larger than one packet: the first rows
// show alone, scrolling to the end shows exactly what the database selects, the
// totals cover every row, and export and print take in every row of the result
// without the grid fetching it.
#include "PdfWords.h"
#include "ReportsKit.h"

#include "DBGrid.h"
#include "DataSetTableModel.h"
#include "DataSource.h"
#include "Database.h"
#include "Dialogs.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "GridReportMenu.h"
#include "ResultFetch.h"
#include "TFrmchhzquery.h"
#include "TFrmchhzresult.h"
#include "TFrmkhhzquery.h"
#include "TFrmkhhzresult.h"
#include "TFrmxsdquery.h"
#include "TFrmxsdresult.h"
#include "Tdm.h"
#include "ClientDataSet.h"
#include "Field.h"
#include "TFrmywyhzquery.h"
#include "TFrmywyhzresult.h"

#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>

using namespace reports;

namespace {
// The range runQuery asks for has to match this condition, because the rows and totals the windows
// show are compared for equality with selects built on it.
const QString kYear = QStringLiteral("rq>='2024-01-01' and rq<='2024-12-31'");

// Thirty-one more invoices of March 2024 with one to four lines, and one of seven
// lines (more than a small packet) holding two identical lines.
void seedMoreInvoices(ServerThread &server)
{
    auto db = server.openDatabase();
    const char *customers[][2] = {{"K01", "华联超市"}, {"K02", "物美"}, {"K03", "华联超市"}};
    // The comma in one name and the double quotes in another are characters a CSV file has to
    // quote, so the export test meets them as well.
    const char *goods[][4] = {{"C001", "可乐", "500ml", "瓶"}, {"C002", "雪碧,柠檬味", "500ml", "瓶"},
                              {"C003", "矿泉水", "550ml", "瓶"}, {"C004", "橙汁\"鲜榨\"", "1L", "盒"}};
    for (int i = 1; i <= 31; ++i) {
        const QString number = QStringLiteral("XP%1").arg(i, 3, 10, QLatin1Char('0'));
        const auto &c = customers[i % 3];
        db->execute(QStringLiteral("insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) values "
                                   "('%1','2024-03-%2','%3','%4','%5','%6','张三',0)")
                        .arg(number)
                        .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                        .arg(QString::fromUtf8(c[0]), QString::fromUtf8(c[1]),
                             i % 2 ? QStringLiteral("Y01") : QStringLiteral("Y02"),
                             i % 2 ? QStringLiteral("王五") : QStringLiteral("赵六")));
        const int lines = i == 31 ? 7 : i % 4 + 1;
        for (int line = 0; line < lines; ++line) {
            const auto &g = goods[i == 31 && line > 0 ? (line + 1) / 2 % 4 : (i + line) % 4];
            const double quantity = i == 31 && line > 0 ? 2 : i + line * 0.5;
            db->execute(QStringLiteral("insert into xsdzb values ('%1','%2','%3','%4','%5',%6,1.5,%7)")
                            .arg(number, QString::fromUtf8(g[0]), QString::fromUtf8(g[1]),
                                 QString::fromUtf8(g[2]), QString::fromUtf8(g[3]))
                            .arg(quantity)
                            .arg(quantity * 1.5));
        }
    }
}

// What a test needs to judge one window: the window itself and the selects that give its expected
// content without going through the grid.
struct Result {
    QueryResultWindow *window = nullptr;
    QString direct; // the same rows, straight from the database
    QString lines;  // the lines they are made of, as a condition
    // Counts from 0 in the order of the columns in direct. For the list it is 1, the date rq; the
    // summaries keep 0, the first column they group by.
    int keyColumn = 0;       // the column whose values lie together
    // Set for the list alone: a packet there carries all lines of a date, so it can hold more rows
    // than the packet size.
    bool wholeKeys = false;  // packets hold each of its values whole
};

// Runs the query dialog that belongs to the name and pairs its result window with the matching
// select. A name other than the three tested here, such as "summary", ends at the customer
// summary. The packet size must be set before this call, since the first packet is read when the
// window opens.
Result openResult(const QByteArray &which)
{
    if (which == "list") {
        runQuery(Frmxsdquery);
        // The list leaves out invoices whose number is a single blank, while the summaries count
        // them. The condition therefore stands both in the select and in lines, or the expected
        // totals would include rows the list doesn't show.
        return {Frmxsdresult, QStringLiteral("select xsdid,rq,khid,khname,ywyid,ywyname,username,shrname,chid,chname,"
                                             "ggxh,jldw,quantity1,price1,money1 from xsdview where xsdid<>' ' and ")
                                  + kYear,
                QStringLiteral("xsdid<>' ' and ") + kYear, 1, true};
    }
    if (which == "goods") {
        runQuery(Frmchhzquery);
        return {Frmchhzresult, QStringLiteral("select chid,chname,ggxh,jldw,sum(quantity1),sum(money1),count(distinct "
                                              "xsdid) from xsdview where ")
                                   + kYear + QStringLiteral(" group by chid,chname,ggxh,jldw"), kYear};
    }
    if (which == "salespersons") {
        runQuery(Frmywyhzquery);
        return {Frmywyhzresult, QStringLiteral("select ywyid,ywyname,count(distinct xsdid),count(distinct khid),"
                                               "sum(quantity1),sum(money1) from xsdview where ")
                                    + kYear + QStringLiteral(" group by ywyid,ywyname"), kYear};
    }
    runQuery(Frmkhhzquery);
    return {Frmkhhzresult, QStringLiteral("select khname,chname,sum(quantity1),sum(money1) from xsdview where ") + kYear
                               + QStringLiteral(" group by khname,chname"), kYear};
}

// Scrolls the grid to its end the way the operator does, until nothing is left.
void scrollToEnd(DBGrid *grid)
{
    // The limit of 2000 rounds keeps a grid that never reaches its end from hanging the test; the
    // caller then fails on its own canFetchMore check.
    for (int i = 0; i < 2000 && grid->model()->canFetchMore({}); ++i) {
        grid->scrollToBottom();
        QCoreApplication::processEvents();
    }
}

// Loads the rest through the model alone, without scrolling or events. The loop has no limit, so
// it relies on fetchMore bringing canFetchMore to false in the end.
void fetchEverything(QAbstractItemModel *model)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
}

// The values must be names openResult knows. The tests also build their file names from them, so
// each data row writes files of its own.
void addWhich(bool summariesOnly = false)
{
    QTest::addColumn<QByteArray>("which");
    if (!summariesOnly)
        QTest::newRow("sales-order list") << QByteArray("list");
    QTest::newRow("customer summary") << QByteArray("summary");
    QTest::newRow("goods summary") << QByteArray("goods");
    QTest::newRow("salesperson summary") << QByteArray("salespersons");
}
} // namespace

class ReportPackets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_kit = std::make_unique<ReportsKit>();
        seedMoreInvoices(m_kit->server());
    }
    void cleanupTestCase() { m_kit.reset(); }
    // Windows are closed first, so a message shown while closing is still caught by the check. The
    // packet size is reset before that check because a failing QVERIFY2 leaves the function at
    // once.
    void cleanup()
    {
        m_kit->closeWindows();
        ResultFetch::setPacketRowsForTests(0);
        QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
        m_recorder.clear();
    }

    void scrollingShowsEveryRow_data();
    void scrollingShowsEveryRow();
    void lastThenFirstToLastShowsEveryRow_data();
    void lastThenFirstToLastShowsEveryRow();
    void exportWritesEveryRowInOrder_data() { addWhich(); }
    void exportWritesEveryRowInOrder();
    void printHoldsEveryRow_data() { addWhich(); }
    void printHoldsEveryRow();
    void printInvoicesTakesEveryInvoice_data();
    void printInvoicesTakesEveryInvoice();

private:
    // Owns the server and the windows for the whole run. The extra invoices are seeded once, so
    // tests must not change the data.
    std::unique_ptr<ReportsKit> m_kit;
    Dialogs::Recorder m_recorder;
    // Holds the exported and printed files and is removed together with the test object.
    QTemporaryDir m_dir;
};

void ReportPackets::scrollingShowsEveryRow_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<int>("packetRows");
    for (const char *which : {"list", "summary", "goods", "salespersons"})
        for (int rows : {1, 3, 7, 1000})
            QTest::addRow("%s, packets of %d", which, rows) << QByteArray(which) << rows;
}

void ReportPackets::scrollingShowsEveryRow()
{
    QFETCH(QByteArray, which);
    QFETCH(int, packetRows);
    // Has to come before openResult, which already reads the first packet.
    ResultFetch::setPacketRowsForTests(packetRows);
    const Result result = openResult(which);
    QVERIFY(result.window);
    DBGrid *grid = result.window->DBGrid1;
    const QStringList all = directRows(m_kit->server(), result.direct);
    QVERIFY(all.size() > 1);

    // Whole keys only: every key shown at first shows all its rows.
    const int first = grid->model()->rowCount();
    // A result that fits in one packet is complete at once, as a short summary may be, so rows are
    // expected to be missing only when the result is longer than the packet.
    QVERIFY(first > 0);
    if (packetRows < all.size())
        QVERIFY2(first < all.size(), qPrintable(QString::number(first)));
    const QStringList shownFirst = gridRows(grid);
    // Counts the rows with the given key by cutting the joined text at the bars. This works as
    // long as no cell before the key column contains a bar itself.
    auto rowsOfKey = [&](const QStringList &rows, const QString &key) {
        return std::count_if(rows.begin(), rows.end(), [&](const QString &row) {
            return row.section(QLatin1Char('|'), result.keyColumn, result.keyColumn) == key;
        });
    };
    for (const QString &row : shownFirst) {
        if (!result.wholeKeys)
            break;
        const QString key = row.section(QLatin1Char('|'), result.keyColumn, result.keyColumn);
        // If a packet broke off inside a date, the count shown would be lower than the database
        // count. For 2024-03-04 the 11 lines seeded here must all be there, even with packets of
        // one row.
        QCOMPARE(rowsOfKey(shownFirst, key), rowsOfKey(all, key));
    }

    // The totals are those of every line, not of the rows fetched.
    QCOMPARE(result.window->Label1->text(),
             totalText(directValue(m_kit->server(), "select sum(quantity1) from xsdview where " + result.lines)));
    QCOMPARE(result.window->Label2->text(),
             totalText(directValue(m_kit->server(), "select sum(money1) from xsdview where " + result.lines)));

    // Scrolling starts only after the totals were compared, so they were checked while the grid
    // could still be incomplete.
    scrollToEnd(grid);
    QVERIFY(!grid->model()->canFetchMore({}));
    QCOMPARE(gridRows(grid), all);
    // In key order, each key once.
    QStringList keys;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QString key = grid->model()->index(row, result.keyColumn).data().toString();
        // A key may repeat only directly after itself. The sequence A, A, B passes, but in A, A,
        // B, A the last A differs from B and is already in the list, so the check fails.
        if (keys.isEmpty() || keys.last() != key) {
            QVERIFY2(!keys.contains(key), qPrintable(key));
            keys.append(key);
        }
    }
}

void ReportPackets::lastThenFirstToLastShowsEveryRow_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<int>("packetRows");
    for (const char *which : {"list", "summary", "goods", "salespersons"})
        for (int rows : {1, 3})
            QTest::addRow("%s, packets of %d", which, rows) << QByteArray(which) << rows;
}

// "Last" reads the end alone (a packet bounded above only); stepping from the first
// row then fills the gap between with packets bounded on both sides, and every row
// of the database shows once.
void ReportPackets::lastThenFirstToLastShowsEveryRow()
{
    QFETCH(QByteArray, which);
    QFETCH(int, packetRows);
    ResultFetch::setPacketRowsForTests(packetRows);
    const Result result = openResult(which);
    QVERIFY(result.window);
    DBGrid *grid = result.window->DBGrid1;
    // The cursor is moved on the data set behind the grid, so last, first and next decide what is
    // fetched and no scrolling takes part.
    ClientDataSet *rows = grid->dataModel()->dataSource()->dataSet();
    const QStringList all = directRows(m_kit->server(), result.direct);
    // Reads one row in the bar-joined form, so the end row can be compared before and after the
    // gap is filled.
    auto rowText = [grid](int row) {
        QStringList cells;
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            cells.append(grid->model()->index(row, column).data().toString());
        return cells.join(QLatin1Char('|'));
    };

    rows->last();
    QVERIFY(rows->eof() || rows->currentRow() == grid->model()->rowCount() - 1);
    // The first and last packets together may cover up to twice the packet size. With packets of
    // 3, a result of 6 rows can be complete already, while 7 rows must leave at least one out.
    if (all.size() > 2 * packetRows) // a gap lies between the first packet and the last
        QVERIFY2(grid->model()->rowCount() < all.size(), qPrintable(QString::number(grid->model()->rowCount())));
    // Taken at the cursor before first() moves it, as a record of what the end looked like when
    // read alone.
    const QString lastShown = rowText(rows->currentRow());
    rows->first();
    int steps = 0;
    // From the first of N rows it takes N calls of next to pass the last one. The limit allows N +
    // 1, so a cursor that stops advancing ends in a failed comparison and not in an endless loop.
    while (!rows->eof() && steps++ <= all.size())
        rows->next();
    QCOMPARE(gridRows(grid), all);
    // Filling the gap must put the rows before the end packet, so the row that was last then is
    // still last now.
    QCOMPARE(rowText(grid->model()->rowCount() - 1), lastShown);
}

void ReportPackets::exportWritesEveryRowInOrder()
{
    QFETCH(QByteArray, which);
    // With one row per packet even the shortest summary starts incomplete, which the check on held
    // below confirms. Without that, the test would say nothing about rows not yet fetched.
    ResultFetch::setPacketRowsForTests(1);
    const Result result = openResult(which);
    QVERIFY(result.window);
    QAbstractItemModel *model = result.window->DBGrid1->model();
    const int held = model->rowCount();
    const int all = int(directRows(m_kit->server(), result.direct).size());
    QVERIFY2(held < all, qPrintable(QStringLiteral("%1 of %2").arg(held).arg(all)));

    const QString path = m_dir.filePath(QString::fromLatin1(which) + QStringLiteral(".csv"));
    // Supplies the path the export writes to, so it has to exist before the action is triggered.
    GridExport::ScriptedSavePath answer(path);
    GridReportMenu::exportAction(result.window->DBGrid1)->trigger();
    QCOMPARE(model->rowCount(), held); // the grid did not fetch the rest
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray streamed = file.readAll();

    // The file was read before this point. Fetching now gives a fully loaded grid to export as the
    // reference.
    fetchEverything(model);
    QCOMPARE(model->rowCount(), all);
    const QByteArray whole = GridExport::csv(*model);
    // One line end per row plus one for the heading: 3 rows give 4. Comparing the bytes afterwards
    // settles the order and the quoting as well.
    QCOMPARE(streamed.count("\r\n"), all + 1);
    QCOMPARE(streamed, whole);
}

void ReportPackets::printHoldsEveryRow()
{
    QFETCH(QByteArray, which);
    ResultFetch::setPacketRowsForTests(1);
    const Result result = openResult(which);
    QVERIFY(result.window);
    DBGrid *grid = result.window->DBGrid1;
    auto describe = [window = result.window] { return window->report(); };

    const GridReport streamed = GridReportMenu::reportOf(grid, describe);
    // While the grid is incomplete, the report carries its own source of rows. Once all is fetched
    // that source is absent, as the second report below shows, so the two prints take different
    // ways to the same pages.
    QVERIFY(streamed.rows);
    const QString streamedPath = m_dir.filePath(QString::fromLatin1(which) + QStringLiteral("-streamed.pdf"));
    const int streamedPages = GridPrint::printToPdf(streamed, streamedPath);

    fetchEverything(grid->model());
    const GridReport whole = GridReportMenu::reportOf(grid, describe);
    QVERIFY(!whole.rows);
    const QString wholePath = m_dir.filePath(QString::fromLatin1(which) + QStringLiteral("-whole.pdf"));
    QCOMPARE(streamedPages, GridPrint::printToPdf(whole, wholePath));
    // The text is compared and not the files, because two PDF files of equal content can differ in
    // details such as the creation time.
    const QString text = pdfPlainText(streamedPath);
    QCOMPARE(text, pdfPlainText(wholePath));
    // The last row and the totals are printed.
    const QString lastCell = grid->model()->index(grid->model()->rowCount() - 1, 1).data().toString();
    QVERIFY2(text.contains(lastCell), qPrintable(lastCell));
    QVERIFY2(text.contains(QStringLiteral("金额合计：") + result.window->Label2->text()), qPrintable(text));
}

void ReportPackets::printInvoicesTakesEveryInvoice_data()
{
    QTest::addColumn<int>("packetRows");
    for (int rows : {1, 3, 7})
        QTest::addRow("packets of %d lines", rows) << rows;
}

// "打印所选发票..." with nothing selected prints every invoice of the list, in list
// order, though the grid holds only its first packet.
void ReportPackets::printInvoicesTakesEveryInvoice()
{
    QFETCH(int, packetRows);
    ResultFetch::setPacketRowsForTests(packetRows);
    const Result result = openResult("list");
    // The print action belongs to the list window and not to the common base. A missing window
    // gives null here too, so one check covers both cases.
    auto *window = qobject_cast<TFrmxsdresult *>(result.window);
    QVERIFY(window);
    QAbstractItemModel *model = window->DBGrid1->model();
    // The selection decides what is printed, so one left from opening the window would narrow the
    // result.
    window->DBGrid1->selectionModel()->clearSelection();
    const int held = model->rowCount();
    const ClientDataSet &rows = *dm->ClientDataSetxsdview;
    const int number = rows.fieldByName(QStringLiteral("xsdid"))->index();
    // Collects the invoice numbers in order of first appearance, each once however many lines it
    // has. It reads the live data set, so a call after fetching returns more than the first one.
    auto invoicesHeld = [&] {
        QStringList numbers;
        for (int row = 0; row < rows.visibleRowCount(); ++row)
            if (!numbers.contains(rows.valueAt(row, number).toString()))
                numbers.append(rows.valueAt(row, number).toString());
        return numbers;
    };
    const int heldInvoices = int(invoicesHeld().size());

    const QString path = m_dir.filePath(QStringLiteral("invoices-%1.pdf").arg(packetRows));
    QFile::remove(path);
    // The preview prints what it shows to a PDF file, then closes.
    QTimer::singleShot(0, this, [path] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            // Format and file name have to be set on the dialog's printer before print(), which
            // draws to that printer.
            dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog->printer()->setOutputFileName(path);
            preview->print();
        }
        // Closes the dialog even when no preview widget was found; otherwise trigger would never
        // return.
        dialog->reject();
    });
    window->printInvoicesAction()->trigger();
    QVERIFY2(m_recorder.shown().isEmpty(), qPrintable(m_recorder.shown().value(0).text));
    QCOMPARE(model->rowCount(), held); // the grid did not fetch the rest

    QStringList printed;
    const QRegularExpression numberLine(QStringLiteral("销售发票号：(\\S+)"));
    // Each match gives the number behind the label, up to the next white space. The label must
    // appear once per invoice, or the comparison with the distinct numbers fails.
    for (auto it = numberLine.globalMatch(pdfPlainText(path)); it.hasNext();)
        printed.append(it.next().captured(1));
    QStringList expected = directRows(m_kit->server(), QStringLiteral("select distinct xsdid from xsdview where ")
                                                           + result.lines);
    // The list keeps the lines of a date together, so its order is not that of the numbers: XP003
    // and XP031 share a date, while sorting puts XP004 between them. A sorted copy is compared
    // with the database, and printed keeps its order for the last check.
    QStringList sorted = printed;
    sorted.sort();
    QCOMPARE(sorted, expected);
    QVERIFY2(heldInvoices < printed.size(), qPrintable(QString::number(heldInvoices)));
    // In the grid's order, each invoice once.
    fetchEverything(model);
    // The expected order can be read from the data set only after everything is fetched, so this
    // comes after the check that printing left the row count alone.
    QCOMPARE(printed, invoicesHeld());
}

REPORTS_TEST_MAIN(ReportPackets)
#include "tst_reports_packets.moc"
