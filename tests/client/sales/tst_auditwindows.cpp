// Auditing from the invoice window and reading the change history, offscreen against
// a real server: what the window shows after an audit, each refusal, an invoice that
// someone else changed meanwhile, and the history of a change, a new invoice and a
// deleted one in the history window.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "Field.h"
#include "GridReportMenu.h"
#include "InvoiceKit.h"
#include "OpenChildForm.h"
#include "ReportingApplication.h"
#include "TFrmhistoryquery.h"
#include "TFrmhistoryresult.h"
#include "TFrmkp.h"
#include "TMainForm.h"
#include "Tdm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace invoicekit;
using Kind = Dialogs::Kind;

namespace {
// Sends press and release through the button's own event handling. A disabled button ignores them,
// so a test must look at the effect of a click and not take it for granted.
void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// The history window's rows, the named columns joined with '|'.
QStringList historyRows(const QStringList &fields)
{
    QStringList rows;
    // With no history window open, or none of its rows to read, the answer is an empty list, so
    // the caller's contains() check fails with a message.
    ClientDataSet *set = Frmhistoryresult ? Frmhistoryresult->rows() : nullptr;
    if (!set)
        return rows;
    for (int row = 0; row < set->visibleRowCount(); ++row) {
        // The cells follow the order of the names asked for, not the set's own columns. A value
        // without text leaves an empty cell, so an audit with nothing before it reads
        // "审核|shrname||张三".
        QStringList cells;
        for (const QString &field : fields)
            cells << set->valueAt(row, set->fieldByName(field)->index()).toString();
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

// Drives the invoice window by its buttons and compares three views after each command: what the
// window shows, what the database holds, and which boxes the recorder caught. One kit serves the
// whole run; the data and the recorder are new for each test.
class TestAuditWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The kit comes first, because the query window on the next line is handed MainForm.
        m_kit = std::make_unique<InvoiceKit>();
        Frmhistoryquery = new TFrmhistoryquery(MainForm);
    }
    void cleanupTestCase() { m_kit.reset(); }
    void init()
    {
        // Tests here audit, change and delete the seeded invoices, so counts such as the 2 headers
        // expected below hold only from a fresh seed.
        m_kit->reseed();
        // The kit's operator may audit; XS001 was issued by someone else.
        setAuditRight(true);
        // An audit is refused when issuer and auditor are the same person, so XS001 needs an
        // issuer other than 张三 for the plain audit to succeed.
        m_kit->exec(QStringLiteral("update xsdtb set username='李四' where xsdid='XS001'"));
        // Made last, so that a test counts its own boxes from zero.
        m_dialogs = std::make_unique<Dialogs::Recorder>();
    }
    void cleanup()
    {
        // The windows go while the recorder is still there to take a box that closing them might
        // raise.
        m_kit->closeWindows();
        m_dialogs.reset();
    }

    void auditShowsTheAuditorAtOnceAndUnauditClearsIt();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void changedSinceShownIsReadAgain_data();
    void changedSinceShownIsReadAgain();
    void historyListsChangesWithBeforeAndAfter();
    void lineGridMenuShowsTheInvoicesHistory();

private:
    // The server reads the right at every audit request.
    void setAuditRight(bool on)
    {
        // Writes to the user table directly, behind the client's back, so a test can take the
        // right away while the invoice window is already open.
        m_kit->exec(QStringLiteral("update user1 set canaudit=%1 where username='张三'").arg(on ? 1 : 0));
    }
    // Opens the window and moves the shared header set to the invoice. The audit, edit and delete
    // buttons act on that set's current record, so the tests depend on this position.
    TFrmkp *openWindow(const QString &number)
    {
        TFrmkp *w = OpenChildForm(Frmkp, MainForm);
        QTest::qWait(0);
        // qFail() records the failure but does not leave this function; the window is returned all
        // the same.
        if (!dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), number))
            QTest::qFail("invoice not shown", __FILE__, __LINE__);
        return w;
    }
    // Reads the database and not the window's copy. The text is number, audited flag and auditor,
    // for instance "XS001|false|<null>"; a deleted invoice gives an empty list.
    QStringList stored(const QString &number)
    {
        return m_kit->rows(QStringLiteral("select xsdid, ischeck, shrname from xsdtb where xsdid='%1'").arg(number));
    }
    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<Dialogs::Recorder> m_dialogs;
};

void TestAuditWindows::auditShowsTheAuditorAtOnceAndUnauditClearsIt()
{
    TFrmkp *w = openWindow(kOpenInvoice);
    QVERIFY(w->n_audit->isEnabled() && w->n_unaudit->isEnabled());
    // Stored meanwhile: a window that fetched everything again would list it.
    m_kit->exec(QStringLiteral("insert into xsdtb (xsdid,rq,khid,khname,ywyid,ywyname,username,ischeck) values "
                               "('XS003','2024-01-07','K01','华联超市','Y01','王五','李四',0)"));
    click(w->n_audit);
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
    QCOMPARE(w->DBEdit8->text(), ServerThread::kOperator);
    QCOMPARE(stored(kOpenInvoice), QStringList{QStringLiteral("XS001|true|张三")});
    // Still 2 although three invoices are stored now: the audit brought back the invoice on show
    // and did not fetch the list again.
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), 2);
    // The auditor's name must arrive as stored data. Counted as a pending change, it would be sent
    // again with the next save.
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QCOMPARE(w->DBEdit1->text(), kOpenInvoice);
    // Audited now: the window refuses to edit it, as it does any audited invoice.
    click(w->n_edit);
    // The audit itself raised no box, so this first one belongs to the edit click.
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("此单据已审核，不能编辑"));
    QVERIFY(!w->isEditing());

    click(w->n_unaudit);
    // Still the one box from the edit click, since the recorder was not cleared: the un-audit went
    // through silently.
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(w->DBEdit8->text(), QString());
    // Un-auditing stores null as the auditor, not an empty text.
    QCOMPARE(stored(kOpenInvoice), QStringList{QStringLiteral("XS001|false|<null>")});
    click(w->n_edit);
    QVERIFY(w->isEditing());
}

void TestAuditWindows::refusalsChangeNothing_data()
{
    // A script is a list of steps run in order: "right 0" or "right 1" sets the audit right,
    // "issuer <name>" changes the stored issuer, and 审核 or 弃审 clicks the button. Only the last
    // step may be refused.
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("refusal");
    // In the form stored() gives, so that one text serves for both the database and the auditor
    // field.
    QTest::addColumn<QString>("storedAfter");
    const QString revoke = QStringLiteral("right 0");
    QTest::newRow("no audit right") << QStringList{revoke, "审核"} << "你没有审核权限" << "XS001|false|<null>";
    // The audit is made while the right is still held; the refused un-audit must then leave 张三 in
    // place as auditor.
    QTest::newRow("un-audit without the right")
        << QStringList{"审核", revoke, "弃审"} << "你没有审核权限" << "XS001|true|张三";
    QTest::newRow("audited already") << QStringList{"审核", "审核"} << "此单据已审核" << "XS001|true|张三";
    QTest::newRow("not audited") << QStringList{"弃审"} << "此单据尚未审核" << "XS001|false|<null>";
    QTest::newRow("issued by the auditor") << QStringList{"issuer 张三", "审核"} << "制单人与审核人不能为同一人"
                                           << "XS001|false|<null>";
}

void TestAuditWindows::refusalsChangeNothing()
{
    QFETCH(QStringList, script);
    QFETCH(QString, refusal);
    QFETCH(QString, storedAfter);
    TFrmkp *w = nullptr;
    // The window is opened by the first button step only. An issuer step placed before it is
    // therefore part of the invoice as fetched, not a change made after the window showed it.
    for (const QString &step : script) {
        if (step.startsWith(QStringLiteral("right ")))
            setAuditRight(step.endsWith(u'1'));
        else if (step.startsWith(QStringLiteral("issuer ")))
            m_kit->exec(QStringLiteral("update xsdtb set username='%1' where xsdid='XS001'").arg(step.section(u' ', 1)));
        else
            click((w ? w : (w = openWindow(kOpenInvoice)))->findChild<QToolButton *>(
                step == QStringLiteral("审核") ? QStringLiteral("n_audit") : QStringLiteral("n_unaudit")));
    }
    QVERIFY(w);
    // Exactly one box: the steps before the refused one have to succeed without a message.
    QCOMPARE(m_dialogs->shown().size(), 1);
    const Dialogs::Shown &box = m_dialogs->shown().first();
    QCOMPARE(box.kind, Kind::Information);
    QCOMPARE(box.caption, QStringLiteral("Varnex系统"));
    QCOMPARE(box.text, refusal);
    QCOMPARE(stored(kOpenInvoice), QStringList{storedAfter});
    // The third part onwards is the auditor: "XS001|true|张三" gives 张三, while "XS001|false|<null>"
    // gives an empty field.
    QCOMPARE(w->DBEdit8->text(), storedAfter.section(u'|', 2).replace(QStringLiteral("<null>"), QString()));
    // A refusal must leave nothing behind that a later save would send.
    QCOMPARE(dm->ClientDataSetxsdtb->changeCount(), 0);
    QVERIFY(!w->isEditing());
}

void TestAuditWindows::changedSinceShownIsReadAgain_data()
{
    // The statement runs after the window has fetched the invoice. An empty customer name means
    // that the invoice is gone and there is nothing left to compare.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("customerShown");
    QTest::addColumn<int>("headersShown");
    QTest::newRow("header changed") << "update xsdtb set khname='别人改的' where xsdid='XS001'" << "别人改的" << 2;
    // Here and in the next row the header stays as it was, so the audit has to notice changed and
    // added lines as well.
    QTest::newRow("line changed") << "update xsdzb set quantity1=99 where xsdid='XS001' and chid='G01'" << "华联超市"
                                  << 2;
    QTest::newRow("line added") << "insert into xsdzb values ('XS001','G04','橙汁','1L','盒',1,5,5)" << "华联超市" << 2;
    // Of the two seeded headers only XS002 remains.
    QTest::newRow("invoice deleted") << "delete from xsdtb where xsdid='XS001'" << QString() << 1;
}

void TestAuditWindows::changedSinceShownIsReadAgain()
{
    QFETCH(QString, change);
    QFETCH(QString, customerShown);
    QFETCH(int, headersShown);
    // The window must be open before the change is made; opened afterwards, it would already show
    // the new state and the audit would succeed.
    TFrmkp *w = openWindow(kOpenInvoice);
    m_kit->exec(change);
    click(w->n_audit);
    // The server's word, and the invoice as it is stored now (or gone).
    QCOMPARE(m_dialogs->shown().size(), 1);
    QCOMPARE(m_dialogs->shown().first().kind, Kind::Information);
    QCOMPARE(m_dialogs->shown().first().caption, QStringLiteral("Varnex系统"));
    QCOMPARE(m_dialogs->shown().first().text, QStringLiteral("此单据在打开后已被其他用户修改或删除，请重新读取后再试"));
    QCOMPARE(dm->ClientDataSetxsdtb->recordCount(), headersShown);
    if (!customerShown.isEmpty()) {
        QCOMPARE(w->DBEdit1->text(), kOpenInvoice);
        QCOMPARE(w->DBEdit4->text(), customerShown);
        // The refused audit must not have reached the database, neither the flag nor the name.
        QCOMPARE(stored(kOpenInvoice), QStringList{QStringLiteral("XS001|false|<null>")});
        // Read again: the next audit is of the invoice as stored, and goes through.
        m_dialogs->clear();
        click(w->n_audit);
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
        QCOMPARE(w->DBEdit8->text(), ServerThread::kOperator);
    } else {
        // The set has moved off the deleted invoice, so its number may no longer be on show.
        QVERIFY(w->DBEdit1->text() != kOpenInvoice);
    }
}

void TestAuditWindows::historyListsChangesWithBeforeAndAfter()
{
    // One change, one audit, one un-audit and one delete of the same invoice produce the history
    // that all three queries below read.
    TFrmkp *w = openWindow(kOpenInvoice);
    click(w->n_edit);
    typeInto(w->DBEdit4, QStringLiteral("新名称"));
    click(w->n_save);
    click(w->n_audit);
    click(w->n_unaudit);
    // The delete acts on the current header, so the position is made sure of before it.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    // The delete asks for confirmation, so the answer has to be waiting before the click.
    m_dialogs->answer(true);
    click(w->n_delete);
    // That question is the only box so far: saving, auditing and un-auditing said nothing.
    QVERIFY2(m_dialogs->shown().size() == 1, qPrintable(m_dialogs->shown().last().text));

    // The header's changes, every operator.
    Frmhistoryquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmhistoryquery));
    QVERIFY(Frmhistoryquery->ComboBox1->findText(ServerThread::kOperator) >= 0); // the operators are offered
    // With today at both ends, the range is a single day and must still include the changes just
    // made.
    Frmhistoryquery->dp1->setDate(QDate::currentDate());
    Frmhistoryquery->dp2->setDate(QDate::currentDate());
    Frmhistoryquery->ComboBox1->setEditText(QString());
    typeInto(Frmhistoryquery->Edit1, kOpenInvoice);
    // Chosen by the table name kept as the item's data, so the wording of the list does not
    // matter.
    Frmhistoryquery->ComboBox2->setCurrentIndex(Frmhistoryquery->ComboBox2->findData(QStringLiteral("xsdtb")));
    click(Frmhistoryquery->BitBtn1);
    QVERIFY(!Frmhistoryquery->isVisible());
    QVERIFY(Frmhistoryresult);
    // Still only the delete's question: the query raised no box.
    QCOMPARE(m_dialogs->shown().size(), 1);

    const QStringList fields{"tablename", "rowkey", "action", "field", "before", "after"};
    const QStringList rows = historyRows(fields);
    QVERIFY2(rows.contains(QStringLiteral("xsdtb|XS001|修改|khname|华联超市|新名称")), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(QStringLiteral("xsdtb|XS001|审核|shrname||张三")), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(QStringLiteral("xsdtb|XS001|弃审|shrname|张三|")), qPrintable(rows.join(u'\n')));
    // A delete keeps the whole row.
    QVERIFY2(rows.contains(QStringLiteral("xsdtb|XS001|删除|khname|新名称|")), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(QStringLiteral("xsdtb|XS001|删除|rq|2024-01-05|")), qPrintable(rows.join(u'\n')));
    // Parts 0 to 1 are table and key. Any other value would mean that the number or table
    // condition let a foreign row through.
    for (const QString &row : rows)
        QVERIFY2(row.section(u'|', 0, 1) == QStringLiteral("xsdtb|XS001"), qPrintable(row));
    QCOMPARE(Frmhistoryresult->DBGrid1->model()->rowCount(), rows.size());
    // The report lists the conditions and no quantity totals.
    const GridReport report = GridReportMenu::reportOf(Frmhistoryresult->DBGrid1, [] {
        return Frmhistoryresult->report();
    });
    QVERIFY(report.conditions.contains(QStringLiteral("销售发票号：XS001")));
    QVERIFY(report.totals.isEmpty());

    // Every table: the cascaded delete of the lines, each line kept whole.
    Frmhistoryquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmhistoryquery));
    // The first entry stands for every table. Number, dates and operator are not set again, so the
    // dialog has to keep them from the query before.
    Frmhistoryquery->ComboBox2->setCurrentIndex(0);
    click(Frmhistoryquery->BitBtn1);
    const QStringList all = historyRows(fields);
    // A line's key joins invoice number and goods code, as in "XS001/G01".
    QVERIFY2(all.contains(QStringLiteral("xsdzb|XS001/G01|删除|chid|G01|")), qPrintable(all.join(u'\n')));
    QVERIFY2(all.contains(QStringLiteral("xsdzb|XS001/G02|删除|chname|雪碧|")), qPrintable(all.join(u'\n')));
    QVERIFY(all.size() > rows.size());

    // One operator's changes: the audits are the operator's own.
    Frmhistoryquery->show();
    QVERIFY(QTest::qWaitForWindowExposed(Frmhistoryquery));
    Frmhistoryquery->ComboBox1->setEditText(ServerThread::kOperator);
    click(Frmhistoryquery->BitBtn1);
    // The operator's name is asked for this time, because it is the condition under test.
    const QStringList own = historyRows({"username", "action", "field"});
    QVERIFY2(own.contains(QStringLiteral("张三|审核|shrname")), qPrintable(own.join(u'\n')));
    for (const QString &row : own)
        QVERIFY2(row.startsWith(QStringLiteral("张三|")), qPrintable(row));
}

void TestAuditWindows::lineGridMenuShowsTheInvoicesHistory()
{
    // A new invoice saved through the window, and a change of another one.
    TFrmkp *w = openWindow(kOpenInvoice);
    // Two invoices get a history here, XS500 by being created and XS001 by an audit; only with
    // both can the last loop show that the list is narrowed to one.
    click(w->n_insert);
    typeInto(w->DBEdit1, QStringLiteral("XS500"));
    typeInto(w->DBEdit4, QStringLiteral("新客户"));
    click(w->n_save);
    QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(m_dialogs->shown().value(0).text));
    // After the save the new invoice may be current, and the audit is meant for XS001.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), kOpenInvoice));
    click(w->n_audit);

    // The history action takes the invoice that is current when it is triggered.
    QVERIFY(dm->ClientDataSetxsdtb->locate(QStringLiteral("xsdid"), QStringLiteral("XS500")));
    QVERIFY(w->DBGrid1->actions().contains(w->historyAction()));
    // Triggered directly, since a popped-up menu would wait for a user.
    w->historyAction()->trigger();
    QVERIFY(Frmhistoryresult);
    const QStringList rows = historyRows({"rowkey", "action", "field", "before", "after"});
    QVERIFY2(rows.contains(QStringLiteral("XS500|新增|xsdid||XS500")), qPrintable(rows.join(u'\n')));
    QVERIFY2(rows.contains(QStringLiteral("XS500|新增|khname||新客户")), qPrintable(rows.join(u'\n')));
    // The audit of XS001 must not be listed.
    for (const QString &row : rows)
        QVERIFY2(row.startsWith(QStringLiteral("XS500|")), qPrintable(row));
}

int main(int argc, char **argv)
{
    // The platform is chosen when the application object is constructed, so the variable has to be
    // set before that. A value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quenby"));
    TestAuditWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_auditwindows.moc"
