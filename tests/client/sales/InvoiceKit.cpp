/*
 * Builds a running client against a real server and puts both back into a known state between
 * tests. The constructor starts the server, logs the main window's connection in and hangs the
 * data module on that connection, then calls reseed(). reseed(), exec() and rows() go past the
 * client and open the database through the server thread, so a test can change or check stored
 * rows independently of the client's datasets. The windows are reached through the globals
 * MainForm, dm and Frmywyquery, so only one kit can be alive at a time.
 */
#include "InvoiceKit.h"

#include "ClientDataSet.h"
#include "Database.h"
#include "OpenChildForm.h"
#include "SocketConnection.h"
#include "TFrmywyquery.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

namespace invoicekit {

InvoiceKit::InvoiceKit()
{
    m_server = std::make_unique<ServerThread>();
    MainForm = new TMainForm;
    // Has to come before show(): the kit logs the connection in itself, and sets the operator's
    // name by hand as well.
    MainForm->setLoginOnFirstShow(false);
    m_server->connectAndLogin(*MainForm->SocketConnection1);
    MainForm->identity.useralias = ServerThread::kOperator;
    m_dm = std::make_unique<Tdm>(MainForm->SocketConnection1);
    Frmywyquery = new TFrmywyquery(MainForm);
    MainForm->show();
    ChildForms::setChildArea(MainForm->mdiArea());
    reseed();
}

// Goes backwards through the set-up: the child area is unset before the main window that holds it
// is deleted, the data module goes before the connection it uses, and the server stops last, when
// no client is left.
InvoiceKit::~InvoiceKit()
{
    closeWindows();
    ChildForms::setChildArea(nullptr);
    m_dm.reset();
    delete MainForm; // takes the salesperson look-up along
    Frmywyquery = nullptr;
    m_server.reset();
}

// The datasets are closed first, so that none stays open on rows that are about to be replaced.
void InvoiceKit::reseed()
{
    for (ClientDataSet *set : dm->dataSets())
        set->close();
    for (ClientDataSet *set : {dm->ClientDataSetkh, dm->ClientDataSetywy, dm->ClientDataSetch,
                               dm->ClientDataSetxsdtb, dm->ClientDataSetxsdzb2, dm->ClientDataSetxsdtb2})
        set->setCommandText(QString());
    dm->ClientDataSetch->setFilter(QStringLiteral("chflid='53'"));

    auto db = m_server->openDatabase();
    // The fixture stores an audited invoice with its line as it is.
    db->setChangeRule(ChangeRule::Copying, true);
    // Rows that refer to others go first: invoice lines before invoices, goods before
    // classifications, and the six-character classifications such as 01-001 before their parents.
    // The inserts run the other way round.
    const char *statements[] = {
        "delete from xsdzb",
        "delete from xsdtb",
        "delete from kh",
        "delete from ywy",
        "delete from ch",
        "delete from chfl where length(chflid) = 6",
        "delete from chfl",
        "insert into chfl (chflid,chflname) values ('01','食品'),('01-001','饮料'),('53','测试类'),('53-001','果汁')",
        "insert into kh (khid,khname) values ('K01','华联超市'),('K02','物美')",
        "insert into ywy (ywyid,ywyname) values ('Y01','王五'),('Y02','赵六')",
        "insert into ch (chid,chname,ggxh,jldw,chflid) values ('G01','可乐','500ml','瓶','53-001'),"
        "('G02','雪碧','500ml','瓶','01-001'),('G03','矿泉水','550ml','瓶','01-001'),('G04','橙汁','1L','盒','53-001')",
        "insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,shrname,ischeck) values "
        "('XS001','2024-01-05','K01','华联超市','Y01','王五','张三',NULL,0),"
        "('XS002','2024-01-06','K02','物美','Y02','赵六','张三','李四',1)",
        "insert into xsdzb values ('XS001','G01','可乐','500ml','瓶',10,3.5,35),"
        "('XS001','G02','雪碧','500ml','瓶',2,3,6),('XS002','G03','矿泉水','550ml','瓶',1,2,2)",
    };
    for (const char *sql : statements)
        db->execute(QString::fromUtf8(sql));
}

void InvoiceKit::exec(const QString &sql)
{
    // What a test writes stands for another client's doing or for the fixture: it is
    // written as it is, past the rules that lock audited invoices.
    auto db = m_server->openDatabase();
    db->setChangeRule(ChangeRule::Copying, true);
    db->execute(sql);
}

QStringList InvoiceKit::rows(const QString &sql)
{
    auto db = m_server->openDatabase();
    auto statement = db->prepare(sql);
    QStringList result;
    while (statement->next()) {
        QStringList columns;
        // NULL is written as <null>, so a test can tell it from an empty text.
        for (int i = 0; i < statement->columnCount(); ++i)
            columns.append(statement->isNull(i) ? QStringLiteral("<null>") : statement->value(i).toString());
        result.append(columns.join(QLatin1Char('|')));
    }
    return result;
}

// MDI children are not top-level widgets, so they need a loop of their own.
void InvoiceKit::closeWindows()
{
    if (QMdiArea *area = MainForm ? MainForm->mdiArea() : nullptr)
        for (QMdiSubWindow *sub : area->subWindowList())
            sub->close();
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window != MainForm && window->isVisible())
            window->close();
    // Windows that delete themselves on closing only post a deferred delete; sending it here makes
    // them go now, without waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace invoicekit
