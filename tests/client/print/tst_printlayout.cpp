// Printed pages read back by a real PDF reader (poppler's pdftotext -bbox): grid
// reports and invoices keep their titles, conditions and totals whole and apart from
// the table and each other, no cell is cut, and long tables repeat their titles.
#include "ColumnFit.h"
#include "GridPrint.h"
#include "InvoiceDocument.h"
#include "PdfWords.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Every pair of words on a page that overlap, as text for a failure message.
QStringList overprinted(const PdfWords &pdf)
{
    // Starting j after i visits each pair once and keeps a word from being compared with itself.
    QStringList found;
    for (int page = 0; page < pdf.pageCount(); ++page) {
        const QList<PdfWord> words = pdf.onPage(page);
        for (qsizetype i = 0; i < words.size(); ++i)
            for (qsizetype j = i + 1; j < words.size(); ++j)
                if (PdfWords::overlap(words[i].box, words[j].box))
                    found << QStringLiteral("page %1: '%2' and '%3'").arg(page).arg(words[i].text, words[j].text);
    }
    return found;
}

// Words lying outside their page.
QStringList offThePage(const PdfWords &pdf)
{
    QStringList found;
    for (const PdfWord &w : pdf.words()) {
        // Each word is held against the size of its own page; a box that just touches the edge
        // still counts as inside.
        const QRectF page(QPointF(0, 0), pdf.pageSize(w.page));
        if (!page.contains(w.box))
            found << w.text;
    }
    return found;
}

// The lowest edge of the words, as y grows down the page. An empty list gives 0, which would pass
// any "ends above" comparison, so the words should be known to exist before the result is relied
// on.
qreal bottomOf(const QList<PdfWord> &words)
{
    qreal y = 0;
    for (const PdfWord &w : words)
        y = std::max(y, w.box.bottom());
    return y;
}

// The highest edge of the words. An empty list gives 1e9, far below any page, so here too a
// comparison says something only when words were found.
qreal topOf(const QList<PdfWord> &words)
{
    qreal y = 1e9;
    for (const PdfWord &w : words)
        y = std::min(y, w.box.top());
    return y;
}

QList<PdfWord> onPage(const QList<PdfWord> &words, int page)
{
    QList<PdfWord> found;
    for (const PdfWord &w : words)
        if (w.page == page)
            found.append(w);
    return found;
}

// The texts are UTF-8 literals. The amount is passed in rather than worked out from quantity and
// price, and the values follow the field order of InvoiceLine.
InvoiceLine line(const char *chid, const char *chname, const char *ggxh, const char *jldw, double quantity,
                 double price, double money)
{
    return {QString::fromUtf8(chid), QString::fromUtf8(chname), QString::fromUtf8(ggxh), QString::fromUtf8(jldw),
            quantity, price, money};
}

} // namespace

// columnWidths() checks the width arithmetic alone. The other slots print to a PDF in the
// temporary directory and judge only what PdfWords reads back from it.
class TestPrintLayout : public QObject {
    Q_OBJECT
private slots:
    void columnWidths_data();
    void columnWidths();
    void gridReportKeepsEveryTextWhole();
    void longCellWrapsInsteadOfBeingCut();
    void invoiceDocument();

private:
    // Removed with its content when the test object goes. Each printing slot uses a file name of
    // its own, so none reads another's output.
    QTemporaryDir m_dir;
};

void TestPrintLayout::columnWidths_data()
{
    QTest::addColumn<QList<qreal>>("natural");
    QTest::addColumn<QList<qreal>>("minimum");
    QTest::addColumn<qreal>("available");
    QTest::addColumn<QList<qreal>>("expected");
    // The natural widths add up to 60 and 120 is available, so each column doubles.
    QTest::newRow("room to spare, shared in proportion")
        << QList<qreal>{10, 20, 30} << QList<qreal>{5, 5, 5} << qreal(120) << QList<qreal>{20, 40, 60};
    // An equal share of 150 is 50. The first column needs only 10 and keeps it, and the remaining
    // 140 is split into 70 and 70.
    QTest::newRow("narrow columns keep their width, wide ones share the rest")
        << QList<qreal>{10, 100, 200} << QList<qreal>{5, 5, 5} << qreal(150) << QList<qreal>{10, 70, 70};
    // The first two columns keep 60 and 8, which leaves 332 for two equal columns, 166 each.
    QTest::newRow("a date is not squeezed for an empty column")
        << QList<qreal>{60, 8, 300, 300} << QList<qreal>{60, 8, 10, 10} << qreal(400)
        << QList<qreal>{60, 8, 166, 166};
    // After the first column takes 10, an equal share would be 70, below the second column's
    // minimum of 90. It gets 90 and the last one the remaining 50.
    QTest::newRow("a minimum holds, the others give way")
        << QList<qreal>{10, 100, 200} << QList<qreal>{5, 90, 5} << qreal(150) << QList<qreal>{10, 90, 50};
    // The minimums need 200 where 100 is available, so both are halved.
    QTest::newRow("minimums that do not fit shrink together")
        << QList<qreal>{100, 100} << QList<qreal>{100, 100} << qreal(100) << QList<qreal>{50, 50};
}

void TestPrintLayout::columnWidths()
{
    QFETCH(QList<qreal>, natural);
    QFETCH(QList<qreal>, minimum);
    QFETCH(qreal, available);
    QFETCH(QList<qreal>, expected);
    const QList<qreal> widths = ColumnFit::widths(natural, minimum, available);
    // The size is compared first because the loop indexes both lists; the widths themselves may
    // differ by less than one unit.
    QCOMPARE(widths.size(), expected.size());
    for (qsizetype i = 0; i < widths.size(); ++i)
        QVERIFY2(qAbs(widths[i] - expected[i]) < 1.0,
                 qPrintable(QStringLiteral("column %1: %2, expected %3").arg(i).arg(widths[i]).arg(expected[i])));
}

void TestPrintLayout::gridReportKeepsEveryTextWhole()
{
    // A date column and an empty one (a grid may show the first narrow and the second
    // wide): the page sizes each to its content.
    const int rows = 90;
    // Ninety rows are meant to run over more than one page, which is checked below before anything
    // relies on it.
    QStandardItemModel model(rows, 7);
    model.setHorizontalHeaderLabels({QStringLiteral("发票号"), QStringLiteral("业务日期"), QStringLiteral("审核人"),
                                     QStringLiteral("客户名称"), QStringLiteral("存货名称"), QStringLiteral("数量"),
                                     QStringLiteral("金额")});
    for (int r = 0; r < rows; ++r) {
        // Padded to six digits, XS000000 to XS000089, so every number is unique and none is the
        // beginning of another.
        model.setItem(r, 0, new QStandardItem(QStringLiteral("XS%1").arg(r, 6, 10, QLatin1Char('0'))));
        // The remainder keeps the day between 01 and 28: row 27 gives 28 and row 28 starts again
        // at 01.
        model.setItem(r, 1, new QStandardItem(QStringLiteral("2026-11-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0'))));
        model.setItem(r, 2, new QStandardItem(QString()));
        model.setItem(r, 3, new QStandardItem(QStringLiteral("上海浦东华联超市股份有限公司第%1分店").arg(r)));
        model.setItem(r, 4, new QStandardItem(QStringLiteral("可乐")));
        auto *quantity = new QStandardItem(QString::number(r + 0.5));
        quantity->setTextAlignment(Qt::AlignRight);
        model.setItem(r, 5, quantity);
        // Seventeen digits, right-aligned in the last column, make a long number that must be
        // neither cut nor run into the quantity beside it.
        auto *money = new QStandardItem(QStringLiteral("99999989999900000"));
        money->setTextAlignment(Qt::AlignRight);
        model.setItem(r, 6, money);
    }
    GridReport report;
    report.title = QStringLiteral("销售单查询结果");
    // The second condition repeats five characters forty times, 200 in all without a blank, so it
    // has to break inside the text.
    report.conditions = {QStringLiteral("业务日期：2026-11-01 至 2026-11-30"),
                         QStringLiteral("发票号：") + QStringLiteral("很长的条件").repeated(40)};
    // The totals are handed over as finished texts; what is checked is that they come out whole
    // and in the right place.
    report.totals = {QStringLiteral("数量合计：4095"), QStringLiteral("金额合计：8999999099991000000")};
    // The report only points to the model, which therefore has to outlive the printing call.
    report.model = &model;
    const QString path = m_dir.filePath(QStringLiteral("grid.pdf"));
    const int pages = GridPrint::printToPdf(report, path);

    const PdfWords pdf(path);
    // Checked before the other results, so that a reader that failed is reported with its own
    // message and not as missing words.
    QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
    QCOMPARE(pdf.pageCount(), pages);
    // With a single page the checks for repeated column titles and page numbers would prove
    // nothing.
    QVERIFY(pages > 1);
    QVERIFY2(overprinted(pdf).isEmpty(), qPrintable(overprinted(pdf).join(u'\n')));
    QVERIFY2(offThePage(pdf).isEmpty(), qPrintable(offThePage(pdf).join(u' ')));
    QVERIFY2(pdf.containing(QStringLiteral("…")).isEmpty(), "a cell was cut");

    // Every cell whole, each in a word of its own.
    for (int r = 0; r < rows; ++r)
        for (int c : {0, 3, 6})
            QVERIFY2(!pdf.find(model.item(r, c)->text()).isEmpty(), qPrintable(model.item(r, c)->text()));
    // Anchored at both ends, so a date that ran together with a neighbouring cell does not count.
    static const QRegularExpression date(QStringLiteral("^2026-11-\\d\\d$"));
    int dates = 0;
    for (const PdfWord &w : pdf.words())
        dates += date.match(w.text).hasMatch();
    // The first date of the condition is joined to its label 业务日期： and does not match; only
    // 2026-11-30 stands alone there. With the 90 rows that makes 91.
    QCOMPARE(dates, rows + 1); // one more in the conditions

    // Title, conditions, table, totals: each below the one before, on lines of their own.
    const QList<PdfWord> title = pdf.find(report.title);
    QCOMPARE(title.size(), 1);
    QCOMPARE(title.first().page, 0);
    // The colon keeps the column title 业务日期 out. The date condition gives one word, so more than
    // two words mean at least two lines of the long condition.
    const QList<PdfWord> conditions = pdf.containing(QStringLiteral("很长的条件")) + pdf.containing(QStringLiteral("业务日期："));
    QVERIFY(conditions.size() > 2); // the long condition wrapped over several lines
    // The long condition also begins with 发票号, but runs on without a blank, so it is not a word
    // equal to the column title and does not add to the count.
    const QList<PdfWord> titles = pdf.find(QStringLiteral("发票号"));
    QCOMPARE(titles.size(), pages); // the column titles head every page
    QCOMPARE(pdf.find(QStringLiteral("第")).size(), pages); // and the page number foots it
    QVERIFY(title.first().box.bottom() <= topOf(conditions));
    QVERIFY(bottomOf(conditions) <= topOf(onPage(titles, 0)));
    const QList<PdfWord> quantityTotal = pdf.find(QStringLiteral("数量合计：4095"));
    const QList<PdfWord> amountTotal = pdf.find(QStringLiteral("金额合计：8999999099991000000"));
    QCOMPARE(quantityTotal.size(), 1);
    QCOMPARE(amountTotal.size(), 1);
    // Pages are counted from 0 in PdfWords, while pages is a count.
    const int last = pages - 1;
    QCOMPARE(quantityTotal.first().page, last);
    // The number was already found in the loop over all rows, so first() has a word to return.
    const QList<PdfWord> lastRow = pdf.find(model.item(rows - 1, 0)->text());
    QVERIFY(lastRow.first().box.bottom() <= quantityTotal.first().box.top());
    QVERIFY(quantityTotal.first().box.bottom() <= amountTotal.first().box.top());
}

void TestPrintLayout::longCellWrapsInsteadOfBeingCut()
{
    QString longText;
    // Builds A0B1C2 up to J39, 110 characters without a blank. The running number makes a lost,
    // doubled or swapped piece show up in the comparison at the end.
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("ABCDEFGHIJ").at(i % 10) + QString::number(i);
    QStandardItemModel model(1, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("说明")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("K01")));
    // Three copies make 330 characters in one cell, too much for one line.
    model.setItem(0, 1, new QStandardItem(longText.repeated(3)));
    GridReport report;
    report.title = QStringLiteral("长文本");
    report.model = &model;
    const QString path = m_dir.filePath(QStringLiteral("long.pdf"));
    GridPrint::printToPdf(report, path);
    const PdfWords pdf(path);
    QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
    QVERIFY2(overprinted(pdf).isEmpty(), qPrintable(overprinted(pdf).join(u'\n')));
    QVERIFY2(offThePage(pdf).isEmpty(), qPrintable(offThePage(pdf).join(u' ')));
    // The pieces of the cell, top to bottom, give back the whole text.
    QList<PdfWord> pieces = pdf.containing(QStringLiteral("A0"));
    // Adds the pieces without A0, which the search above did not return, so none is taken twice.
    // The length limit drops the key K01, the two-character column titles and the page number.
    for (const PdfWord &w : pdf.words())
        if (!w.text.contains(QStringLiteral("A0")) && w.text.size() > 3 && w.text.at(0).isLetter()
            && w.text != report.title)
            pieces.append(w);
    // The text has no blanks, so each printed line of the cell is one word and sorting by the top
    // edge restores the reading order.
    std::sort(pieces.begin(), pieces.end(), [](const PdfWord &a, const PdfWord &b) { return a.box.top() < b.box.top(); });
    QString joined;
    for (const PdfWord &w : pieces)
        joined += w.text;
    // More than one piece proves that the cell really wrapped; a single one would satisfy the
    // comparison below without testing it.
    QVERIFY(pieces.size() > 1);
    QCOMPARE(joined, longText.repeated(3));
}

void TestPrintLayout::invoiceDocument()
{
    // The three lines add up to a quantity of 3 + 10 + 1 = 14 and an amount of 7.5 + 32 + 1195.06
    // = 1234.56, the totals expected below.
    Invoice small;
    small.xsdid = QStringLiteral("A001");
    small.rq = QStringLiteral("2026-12-01");
    small.khid = QStringLiteral("K01");
    small.khname = QStringLiteral("华联超市");
    small.ywyid = QStringLiteral("Y01");
    small.ywyname = QStringLiteral("张三");
    small.username = QStringLiteral("王五");
    small.shrname = QStringLiteral("赵六");
    small.lines = {line("C001", "可乐", "330ml", "罐", 3, 2.5, 7.5), line("C002", "雪碧", "500ml", "瓶", 10, 3.2, 32),
                   line("C003", "橙汁", "1L", "盒", 1, 1195.06, 1195.06)};
    // A copy, so date, salesperson, operator and auditor are the same on both invoices; searches
    // for those texts meet both.
    Invoice large = small;
    large.xsdid = QStringLiteral("B002");
    large.khname = QStringLiteral("北京西单商场有限公司");
    large.lines.clear();
    // Seventy equal lines give a quantity of 140 and an amount of 70.00, and are enough to fill
    // more than one page.
    for (int i = 0; i < 70; ++i)
        large.lines.append(line("", "饼干", "200g", "袋", 2, 0.5, 1));
    // The codes G000 to G069 make each line findable by a word of its own, as everything else on
    // the lines is alike.
    for (int i = 0; i < 70; ++i)
        large.lines[i].chid = QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'));

    const QString path = m_dir.filePath(QStringLiteral("invoices.pdf"));
    const int pages = InvoiceDocument::writePdf({small, large}, path);
    const PdfWords pdf(path);
    QVERIFY2(pdf.error().isEmpty(), qPrintable(pdf.error()));
    QCOMPARE(pdf.pageCount(), pages);
    QVERIFY2(pages >= 3, qPrintable(QString::number(pages))); // one page, then one invoice over two or more
    QCOMPARE(pdf.pageSize(0), QSizeF(595, 842)); // A4 portrait
    QVERIFY2(overprinted(pdf).isEmpty(), qPrintable(overprinted(pdf).join(u'\n')));
    QVERIFY2(offThePage(pdf).isEmpty(), qPrintable(offThePage(pdf).join(u' ')));

    // Each text on its line, whole; header fields two to a line where they fit.
    QCOMPARE(pdf.lineOf(QStringLiteral("销售发票号：A001")), QStringLiteral("销售发票号：A001 开票日期：2026-12-01"));
    // lineOf() is compared as a whole, so a missing field, a cut text or a stray word on the same
    // line fails the check.
    QCOMPARE(pdf.lineOf(QStringLiteral("客户：K01")), QStringLiteral("客户：K01 华联超市 业务员：Y01 张三"));
    // Price and amount are written differently: 2.5 stays as short as it is, while 7.5 is filled
    // up to 7.50.
    QCOMPARE(pdf.lineOf(QStringLiteral("C001")), QStringLiteral("C001 可乐 330ml 罐 3 2.5 7.50"));
    QCOMPARE(pdf.lineOf(QStringLiteral("C002")), QStringLiteral("C002 雪碧 500ml 瓶 10 3.2 32.00"));
    QCOMPARE(pdf.lineOf(QStringLiteral("C003")), QStringLiteral("C003 橙汁 1L 盒 1 1195.06 1195.06"));
    // The line has to equal the searched word itself, which shows that each total stands alone on
    // its line. The first three texts belong to the small invoice, the others to the large one.
    for (const char *alone : {"数量合计：14", "金额合计：1234.56", "金额大写：人民币壹仟贰佰叁拾肆元伍角陆分",
                              "数量合计：140", "金额合计：70.00", "金额大写：人民币柒拾元整"})
        QCOMPARE(pdf.lineOf(QString::fromUtf8(alone)), QString::fromUtf8(alone));
    // Once for each invoice, not once for each page.
    QCOMPARE(pdf.find(QStringLiteral("制单人：王五")).size(), 2);
    QCOMPARE(pdf.lineOf(QStringLiteral("制单人：王五")), QStringLiteral("制单人：王五 审核人：赵六"));
    QCOMPARE(pdf.lineOf(QStringLiteral("销售发票号：B002")), QStringLiteral("销售发票号：B002 开票日期：2026-12-01"));
    // The customer stands in the header of the first page only and is not repeated on the
    // continuation pages.
    QCOMPARE(pdf.find(QStringLiteral("北京西单商场有限公司")).size(), 1);
    for (const InvoiceLine &l : large.lines)
        QCOMPARE(pdf.lineOf(l.chid), l.chid + QStringLiteral(" 饼干 200g 袋 2 0.5 1.00"));

    // Each invoice starts a page of its own; the long one continues with its titles.
    QCOMPARE(pdf.find(QStringLiteral("销售发票号：A001")).first().page, 0);
    // Page 1 is the second page, so the small invoice took exactly one.
    QCOMPARE(pdf.find(QStringLiteral("销售发票号：B002")).first().page, 1);
    // Column titles stand on every page, but the continuation heading counted next is absent from
    // the first page of each invoice, hence pages - 2.
    QCOMPARE(pdf.find(QStringLiteral("存货编号")).size(), pages);
    // The reader splits the heading at its bracket: "销售发票 B002（ 续）".
    QCOMPARE(pdf.text().count(QStringLiteral("销售发票 B002（ 续）")), pages - 2);
    // Header fields and totals apart from the table and each other.
    const PdfWord number = pdf.find(QStringLiteral("销售发票号：A001")).first();
    const PdfWord date = pdf.find(QStringLiteral("开票日期：2026-12-01")).first();
    const PdfWord columnTitle = onPage(pdf.find(QStringLiteral("存货编号")), 0).first();
    QVERIFY(number.box.bottom() <= columnTitle.box.top());
    QVERIFY(date.box.bottom() <= columnTitle.box.top());
    const PdfWord quantityTotal = pdf.find(QStringLiteral("数量合计：14")).first();
    const PdfWord amountTotal = pdf.find(QStringLiteral("金额合计：1234.56")).first();
    QVERIFY(pdf.find(QStringLiteral("C003")).first().box.bottom() <= quantityTotal.box.top());
    QVERIFY(quantityTotal.box.bottom() <= amountTotal.box.top());
    // Pages are numbered within each invoice.
    const QList<PdfWord> footers = pdf.find(QStringLiteral("第"));
    QCOMPARE(footers.size(), pages);
    // Page numbers are picked out by place and shape: in the lowest 80 units of the page, at most
    // two characters, starting with a digit.
    QStringList numbers;
    for (const PdfWord &w : pdf.words())
        if (w.box.top() > pdf.pageSize(w.page).height() - 80 && w.text.size() <= 2 && w.text.at(0).isDigit())
            numbers << w.text;
    // The small invoice gives a single 1 and the large one starts again at 1, so three pages read
    // 1, 1, 2.
    QStringList expectedNumbers{QStringLiteral("1")};
    for (int p = 1; p < pages; ++p)
        expectedNumbers << QString::number(p);
    QCOMPARE(numbers, expectedNumbers);
}

// Written out because the platform has to be chosen before QGuiApplication loads its plugin.
// Offscreen lets the test run without a display; a platform already set in the environment is
// kept.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fonts and text layout need a QGuiApplication, so it is created before the test object and
    // outlives it.
    QGuiApplication app(argc, argv);
    TestPrintLayout test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_printlayout.moc"
