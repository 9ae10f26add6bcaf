#pragma once
// Shared set-up of the sales statistics window tests: a real server on a thread of
// its own over a temporary database seeded with known invoices, the main window
// (login turned off) logged in to it with the data module, the four query dialogs
// and the salesperson look-up, as the program creates them.
#include "ServerThread.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>

class DBGrid;

namespace reports {

// The invoices every test finds (dates zero-padded; one header with a blank number,
// one with a blank customer code, two customers named alike, names with commas and
// quotes), and the classifications and goods of their lines.
void seedInvoices(Database &db);

// Every row of a direct query on the database, each row's columns joined by '|'
// (null as empty), sorted: the same text form gridRows() gives.
QStringList directRows(const ServerThread &server, const QString &sql);
// Every row the grid shows, columns joined by '|', sorted.
QStringList gridRows(const DBGrid *grid);
// The first column of the first row of a direct query (empty for null).
QString directValue(const ServerThread &server, const QString &sql);
// A number as the totals labels show it.
QString totalText(const QString &directSum);

// Shows a query dialog and runs it (its OK button) over the whole year of the seeded invoices.
template <class Dialog>
void runQuery(Dialog *dialog)
{
    dialog->show();
    dialog->dp1->setDate(QDate(2024, 1, 1));
    dialog->dp2->setDate(QDate(2024, 12, 31));
    QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
}

class ReportsKit {
public:
    ReportsKit();
    ~ReportsKit();
    ServerThread &server() { return *m_server; }
    // Closes every MDI child and top-level window a test left open (not the main window).
    void closeWindows();

private:
    std::unique_ptr<ServerThread> m_server;
};

} // namespace reports

// main() of these tests: the program's own application object, so an error that
// escapes a command reaches the default error report (recorded by Dialogs::Recorder).
#include "ReportingApplication.h"
#include <QTest>
#define REPORTS_TEST_MAIN(TestClass)                                                     \
    int main(int argc, char **argv)                                                      \
    {                                                                                    \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        ReportingApplication app(argc, argv);                                            \
        app.setApplicationName(QStringLiteral("Quenby"));                                \
        TestClass test;                                                                  \
        return QTest::qExec(&test, argc, argv);                                          \
    }
