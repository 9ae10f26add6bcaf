#pragma once
// What the two result windows of the sales statistics share: an MDI child with a top
// bar ("打印", "退出" and a navigator), a read-only grid on a data source in clInfoBk,
// and a bottom bar with the quantity and amount totals ("数量合计：" Label1,
// "金额合计：" Label2) unless the window lists no quantities. The grid's context menu
// exports and prints what it shows; "打印" opens the same print preview as the
// menu's "打印...".
//
// A window of the family describes itself in its constructor (caption, data source,
// columns, colours) through Setup; it maximises its frame whenever it is activated and
// is destroyed together with its frame when closed.
#include "DBGridColumn.h"
#include "GridPrint.h"
#include "MdiChild.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ClientDataSet;
class DBGrid;
class DBNavigator;
class DataSource;
class QFrame;
class QLabel;
class QMdiSubWindow;
class QToolButton;

class QueryResultWindow : public QWidget {
    Q_OBJECT
public:
    QFrame *Panel3 = nullptr;
    QToolButton *n_print = nullptr;
    QToolButton *n_exit = nullptr;
    DBNavigator *DBNavigator1 = nullptr;
    DBGrid *DBGrid1 = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Label1 = nullptr; // quantity total
    QLabel *Label2 = nullptr; // amount total

    QMdiSubWindow *mdiFrame() const;
    // Closes the window the way its close box does (frame included).
    void closeWindow();
    // What the grid's export and print take: title, conditions, totals.
    GridReport report() const;
    // The conditions the rows were chosen by, for the printed report.
    void setConditions(const QStringList &lines) { m_conditions = lines; }
    // The totals of the query that chose the rows, as the database summed them.
    void showTotals(const QString &quantity, const QString &amount);

protected:
    struct Setup {
        QString objectName;
        QString caption;
        QSize outerSize;
        DataSource *source = nullptr;
        QList<DBGridColumn> columns;
        QColor topBarColor;    // invalid: the window's colour
        QColor bottomBarColor; // invalid: the window's colour
        bool totals = true;    // false: no bottom bar, and the report lists no totals
    };
    QueryResultWindow(QWidget *owner, const Setup &setup);

    // Runs once, when the window is first closed.
    virtual void FormClose() {}
    // Label1 and Label2 go empty while the rows are closed (now, and whenever they
    // close); the query that reopens them shows its totals.
    void clearTotalsOnClose(ClientDataSet *rows);

protected slots:
    void n_printClick();
    void n_exitClick();

private:
    MdiChild *m_mdi = nullptr;
    bool m_totals = true;
    QStringList m_conditions;
};
