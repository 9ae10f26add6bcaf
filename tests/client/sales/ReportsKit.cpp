/*
 * Sets up a client with its report query windows over a seeded server, and supplies the means to
 * check a grid against the database. directRows() runs SQL on the server's database and gridRows()
 * reads the displayed cells; both write numbers alike and sort the rows, so the two lists can be
 * compared directly. directValue() and totalText() do the same for a single sum and its displayed
 * text. The windows are held in globals and belong to MainForm, so one kit at a time can exist.
 */
#include "ReportsKit.h"

#include "DBGrid.h"
#include "Database.h"
#include "TFrmchhzquery.h"
#include "TFrmkhhzquery.h"
#include "TFrmxsdquery.h"
#include "TFrmywyhzquery.h"
#include "TFrmywyquery.h"
#include "TMainForm.h"
#include "Tdm.h"
#include "TotalText.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace reports {

// Handed to ServerThread as the function that fills its database. The rows hold awkward cases on
// purpose: K01 and K03 share one name, a customer and an invoice have a single blank as their key,
// goods names contain a comma or quotes, classification 03 has no goods, and the dates reach from
// 2023-12-31 to 2024-10-01.
void seedInvoices(Database &db)
{
    const char *statements[] = {
        "insert into kh (khid,khname,tel) values ('K01','华联超市','010-1'),('K02','物美','010-2'),"
        "('K03','华联超市','010-3'),(' ','散客','')",
        "insert into user1 (username) values ('李四')",
        "insert into ywy (ywyid,ywyname) values ('Y01','王五'),('Y02','赵六')",
        // Classifications and goods for the goods summary (two top levels, three lowest),
        // stored before the invoices that name them.
        "insert into chfl (chflid,chflname) values ('01','饮料'),('01-001','碳酸饮料'),('01-002','水'),"
        "('02','果汁类'),('02-001','果汁'),('03','空类')",
        "insert into ch (chid,chname,ggxh,jldw,chflid) values ('C001','可乐','500ml','瓶','01-001'),"
        "('C002','雪碧,柠檬味','500ml','瓶','01-001'),('C003','矿泉水','550ml','瓶','01-002'),"
        "('C004','橙汁\"鲜榨\"','1L','盒','02-001')",
        "insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) values "
        "('XS001','2024-01-05','K01','华联超市','Y01','王五','张三',0),"
        "('XS002','2024-01-06','K02','物美','Y02','赵六','李四',0),"
        "('XS003','2024-02-10','K03','华联超市','Y01','王五','张三',0),"
        "('XS004','2024-10-01',' ','散客','Y02','赵六','李四',0),"
        "(' ','2024-01-07','K01','华联超市','Y01','王五','张三',0),"
        "('XS005','2023-12-31','K01','华联超市','Y01','王五','张三',0)",
        "insert into xsdzb values "
        "('XS001','C001','可乐','500ml','瓶',10,3.5,35),('XS001','C003','矿泉水','550ml','瓶',9,2,18),"
        "('XS002','C001','可乐','500ml','瓶',2.5,3.5,8.75),('XS002','C002','雪碧,柠檬味','500ml','瓶',4,3,12),"
        "('XS003','C001','可乐','500ml','瓶',1,3.5,3.5),('XS003','C002','雪碧,柠檬味','500ml','瓶',20,3,60),"
        "('XS004','C003','矿泉水','550ml','瓶',100,2,200),('XS004','C004','橙汁\"鲜榨\"','1L','盒',0.1,3,0.3),"
        "(' ','C001','可乐','500ml','瓶',5,3.5,17.5),('XS005','C001','可乐','500ml','瓶',7,3.5,24.5)",
    };
    for (const char *sql : statements)
        db.execute(QString::fromUtf8(sql));
}

// A NULL becomes an empty cell. Sorting drops the order of the query, so this comparison says
// nothing about how a grid is ordered.
QStringList directRows(const ServerThread &server, const QString &sql)
{
    auto db = server.openDatabase();
    auto statement = db->prepare(sql);
    QStringList rows;
    while (statement->next()) {
        QStringList cells;
        for (int column = 0; column < statement->columnCount(); ++column) {
            if (statement->isNull(column)) {
                cells.append(QString());
                continue;
            }
            // Seventeen significant digits tell any two doubles apart, so a sum that differs in
            // its last bit is noticed. 8.75 stays 8.75, while 0.1 becomes 0.10000000000000001.
            const QVariant value = statement->value(column);
            cells.append(value.typeId() == QMetaType::Double ? QString::number(value.toDouble(), 'g', 17)
                                                             : value.toString());
        }
        rows.append(cells.join(QLatin1Char('|')));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList gridRows(const DBGrid *grid)
{
    const QAbstractItemModel *model = grid->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString text = model->data(model->index(row, column)).toString();
            // Only text that holds a decimal point is rewritten as a number, in the same form as
            // directRows(): 3.50 becomes 3.5. Keys and whole numbers such as 35 stay as displayed,
            // and a whole double is written without a point there too.
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            cells.append(isNumber && text.contains(QLatin1Char('.')) ? QString::number(number, 'g', 17) : text);
        }
        rows.append(cells.join(QLatin1Char('|')));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// No row and a NULL both give an empty string, so the sum over no rows reads as empty and not as
// 0.
QString directValue(const ServerThread &server, const QString &sql)
{
    auto db = server.openDatabase();
    auto statement = db->prepare(sql);
    if (!statement->next() || statement->isNull(0))
        return QString();
    return statement->value(0).toString();
}

// An empty sum stays empty; anything else goes through TotalText, so the expected text follows the
// client's own format.
QString totalText(const QString &directSum)
{
    return directSum.isEmpty() ? QString() : TotalText::of(directSum.toDouble());
}

ReportsKit::ReportsKit()
{
    m_server = std::make_unique<ServerThread>(&seedInvoices);
    MainForm = new TMainForm;
    MainForm->setLoginOnFirstShow(false);
    m_server->connectAndLogin(*MainForm->SocketConnection1);
    // Owned by MainForm through its second argument, which is why no member keeps it.
    new Tdm(MainForm->SocketConnection1, MainForm);
    Frmxsdquery = new TFrmxsdquery(MainForm);
    Frmkhhzquery = new TFrmkhhzquery(MainForm);
    Frmchhzquery = new TFrmchhzquery(MainForm);
    Frmywyhzquery = new TFrmywyhzquery(MainForm);
    Frmywyquery = new TFrmywyquery(MainForm);
    MainForm->resize(1000, 700);
    MainForm->show();
}

// The main window takes the data module and query windows along. Deletes still pending are carried
// out before the server stops, so nothing of the client outlives it.
ReportsKit::~ReportsKit()
{
    closeWindows();
    delete MainForm;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_server.reset();
}

void ReportsKit::closeWindows()
{
    if (MainForm) {
        for (QMdiSubWindow *sub : MainForm->mdiArea()->subWindowList())
            sub->close();
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != MainForm && window->isVisible())
            window->close();
    }
    // Carries out the deletes that closing has only posted, so that closed windows do not linger
    // into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace reports
