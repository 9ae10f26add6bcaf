#pragma once
// Shared pieces of the report benchmarks: the client's main window (no login
// dialog), data module and query dialogs, logged in to a benchmark server, and the
// in-process baseline that steps through a statement with the SQLite C API.
#include "ClientBenchSupport.h"

#include "Tdm.h"
#include "TFrmchhzquery.h"
#include "TFrmkhhzquery.h"
#include "TFrmxsdquery.h"
#include "TFrmywyhzquery.h"
#include "TMainForm.h"

#include <QApplication>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

namespace reportbench {

class ClientWindows {
public:
    explicit ClientWindows(const clientbench::ServerThread &server)
    {
        MainForm = new TMainForm;
        MainForm->setLoginOnFirstShow(false);
        server.login(*MainForm->SocketConnection1);
        new Tdm(MainForm->SocketConnection1, MainForm);
        Frmxsdquery = new TFrmxsdquery(MainForm);
        Frmkhhzquery = new TFrmkhhzquery(MainForm);
        Frmchhzquery = new TFrmchhzquery(MainForm);
        Frmywyhzquery = new TFrmywyhzquery(MainForm);
        MainForm->resize(1280, 800);
        MainForm->show();
        QApplication::processEvents();
    }
    ~ClientWindows()
    {
        closeChildren();
        delete MainForm;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void closeChildren()
    {
        for (QMdiSubWindow *sub : MainForm->mdiArea()->subWindowList())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Best of three: seconds from a click on the dialog's OK (dates picked, every other
// entry empty) until the result window has painted; `shown` gets the rows it shows.
template <class Dialog, class Result>
double okToRowsShown(Dialog *dialog, Result *&result, const QDate &from, const QDate &to, int &shown)
{
    return bench::bestSeconds(3, [&] {
        ClientWindows::closeChildren();
        dialog->show();
        dialog->dp1->setDate(from);
        dialog->dp2->setDate(to);
        QApplication::processEvents();
        dialog->BitBtn1->click();
        QApplication::processEvents();
        if (!result)
            return;
        result->DBGrid1->viewport()->repaint();
        shown = result->DBGrid1->model()->rowCount();
    });
}

// Steps through every row of `sql` with two text parameters bound, touching each
// column as a reader would; returns the row count.
inline qint64 stepThrough(const QString &path, const QByteArray &sql, const QByteArray &from, const QByteArray &to)
{
    clientbench::RawSqlite db(path);
    sqlite3_stmt *statement = db.prepare(sql);
    sqlite3_bind_text(statement, 1, from.constData(), int(from.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, to.constData(), int(to.size()), SQLITE_TRANSIENT);
    qint64 rows = 0, touched = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(statement, c) & 1; break;
            case SQLITE_FLOAT: touched += sqlite3_column_double(statement, c) > 0; break;
            case SQLITE_TEXT: touched += sqlite3_column_bytes(statement, c); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(statement);
    static volatile qint64 sink;
    sink = touched;
    return rows;
}

} // namespace reportbench
