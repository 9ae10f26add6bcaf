// Taking the result grids out of the program: CSV export read back by a CSV parser,
// printing to PDF and the print preview, and the "打印" buttons' messages.
#include "ReportsKit.h"

#include "DBGrid.h"
#include "Dialogs.h"
#include "GridExport.h"
#include "GridPrint.h"
#include "GridReportMenu.h"
#include "TFrmkhhzquery.h"
#include "TFrmkhhzresult.h"
#include "TFrmxsdquery.h"
#include "TFrmxsdresult.h"

#include <QAction>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardItemModel>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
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
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            row.append(field);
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
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QueryResultWindow *openResult(const QByteArray &which)
{
    if (which == "list") {
        Frmxsdquery->show();
        Frmxsdquery->dp1->setDate(QDate(2024, 1, 1));
        Frmxsdquery->dp2->setDate(QDate(2024, 12, 31));
        QTest::mouseClick(Frmxsdquery->BitBtn1, Qt::LeftButton);
        return Frmxsdresult;
    }
    Frmkhhzquery->show();
    Frmkhhzquery->dp1->setDate(QDate(2024, 1, 1));
    Frmkhhzquery->dp2->setDate(QDate(2024, 12, 31));
    QTest::mouseClick(Frmkhhzquery->BitBtn1, Qt::LeftButton);
    return Frmkhhzresult;
}

QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QStringLiteral("<pdftotext missing: scripts/install-deps.sh installs poppler-utils>");
    QProcess process;
    process.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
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
    void printButtonsKeepTheirMessages_data();
    void printButtonsKeepTheirMessages();

private:
    std::unique_ptr<ReportsKit> m_kit;
    Dialogs::Recorder m_recorder;
    QTemporaryDir m_dir;
};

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

void ReportOutput::csvRoundTrip()
{
    QFETCH(QByteArray, which);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    const QString path = m_dir.filePath(QString::fromLatin1(which));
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
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));
    const QAbstractItemModel *model = window->DBGrid1->model();
    QCOMPARE(rows.size(), model->rowCount() + 1);
    for (int column = 0; column < model->columnCount(); ++column)
        QCOMPARE(rows[0].value(column), model->headerData(column, Qt::Horizontal).toString());
    bool comma = false;
    bool quote = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        QCOMPARE(rows[row + 1].size(), model->columnCount());
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString cell = rows[row + 1][column];
            QCOMPARE(cell, model->data(model->index(row, column)).toString());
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
    GridExport::ScriptedSavePath cancel{QString()};
    const int before = QDir(m_dir.path()).entryList(QDir::Files).size();
    GridReportMenu::exportAction(window->DBGrid1)->trigger();
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).size(), before);
    QVERIFY(m_recorder.shown().isEmpty());
}

void ReportOutput::csvUnwritablePathIsReported()
{
    QueryResultWindow *window = openResult("summary");
    GridExport::ScriptedSavePath answer(m_dir.filePath(QStringLiteral("no-such-folder/out.csv")));
    GridReportMenu::exportAction(window->DBGrid1)->trigger();
    QCOMPARE(m_recorder.shown().size(), 1);
    QVERIFY(m_recorder.shown().first().kind == Dialogs::Kind::ErrorReport);
    QVERIFY2(m_recorder.shown().first().text.contains(QStringLiteral("out.csv")),
             qPrintable(m_recorder.shown().first().text));
}

void ReportOutput::printToPdf_data()
{
    csvRoundTrip_data();
}

void ReportOutput::printToPdf()
{
    QFETCH(QByteArray, which);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    const QString path = m_dir.filePath(QString::fromLatin1(which) + QStringLiteral(".pdf"));
    const int pages = GridPrint::printToPdf(GridReportMenu::reportOf(window->DBGrid1, [window] { return window->report(); }), path);
    QCOMPARE(pages, 1);
    QVERIFY(QFileInfo(path).size() > 0);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(window->windowTitle()), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("业务日期：2024-01-01 至 2024-12-31")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("华联超市")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("数量合计：") + window->Label1->text()), qPrintable(text));
}

void ReportOutput::manyRowsPrintOnSeveralPages()
{
    QStandardItemModel model(400, 3);
    for (int row = 0; row < 400; ++row)
        for (int column = 0; column < 3; ++column)
            model.setItem(row, column, new QStandardItem(QStringLiteral("行%1列%2").arg(row + 1).arg(column)));
    model.setHorizontalHeaderLabels({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    GridReport report;
    report.title = QStringLiteral("多页报表");
    report.model = &model;
    const QString path = m_dir.filePath(QStringLiteral("many.pdf"));
    const int pages = GridPrint::printToPdf(report, path);
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("行1列0")));
    QVERIFY(text.contains(QStringLiteral("行400列2")));  // the last row is not lost at a page end
    QCOMPARE(text.count(QStringLiteral("甲")), pages); // the column titles head every page
    QVERIFY(text.contains(QStringLiteral("第 %1 页").arg(pages)));
}

void ReportOutput::printPreviewShowsPages()
{
    QueryResultWindow *window = openResult("list");
    QAction *printAction = GridReportMenu::printAction(window->DBGrid1);
    QVERIFY(printAction);
    QCOMPARE(printAction->text(), QStringLiteral("打印..."));
    int previewPages = -1;
    QString previewTitle;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        previewTitle = dialog->windowTitle();
        if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
            preview->updatePreview();
            previewPages = preview->pageCount();
        }
        dialog->reject();
    });
    printAction->trigger();
    QVERIFY(m_recorder.shown().isEmpty());
    QCOMPARE(previewPages, 1);
    QVERIFY(previewTitle.contains(window->windowTitle()));
}

void ReportOutput::printButtonsKeepTheirMessages_data()
{
    QTest::addColumn<QByteArray>("which");
    QTest::addColumn<QString>("message");
    QTest::newRow("sales-order list") << QByteArray("list") << QStringLiteral("未做完了^-^,有兴趣你继续吧");
    QTest::newRow("customer summary") << QByteArray("summary") << QStringLiteral("你有兴趣就自已做吧");
}

void ReportOutput::printButtonsKeepTheirMessages()
{
    QFETCH(QByteArray, which);
    QFETCH(QString, message);
    QueryResultWindow *window = openResult(which);
    QVERIFY(window);
    QTest::mouseClick(window->n_print, Qt::LeftButton);
    QCOMPARE(m_recorder.shown().size(), 1);
    QVERIFY(m_recorder.shown().first().kind == Dialogs::Kind::Plain);
    QCOMPARE(m_recorder.shown().first().text, message);
}

REPORTS_TEST_MAIN(ReportOutput)
#include "tst_reports_output.moc"
