// Two operators at once against one real server, and a server that restarts while an
// invoice is being typed. Operator A works through the real windows offscreen; B is a
// second real client (its own connection, logged in) changing the same rows through
// command texts. Each scenario checks the rows stored, the message A reads, and that
// A's window is still usable afterwards.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "Field.h"
#include "InvoiceKit.h"
#include "LoginRenewal.h"
#include "LookupResults.h"
#include "OpenChildForm.h"
#include "ReportingApplication.h"
#include "SocketConnection.h"
#include "TFrmch.h"
#include "TFrmchfl.h"
#include "TFrmkp.h"
#include "TFrmrelogin.h"
#include "TMainForm.h"
#include "Tdm.h"
#include "TfrmClbm_Fzlr.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace invoicekit;
using Kind = Dialogs::Kind;
using Mode = EditorState::Mode;

namespace {

void click(QAbstractButton *button)
{
    // mouseClick returns only when the button's handler has finished, including the boxes and
    // dialogs it shows. Prepared answers and dialog drivers must therefore be in place before the
    // click.
    QTest::mouseClick(button, Qt::LeftButton);
}

// Picks the goods rows with these codes in the goods look-up once "增行" shows it.
void whenGoodsLookupShows(const QStringList &codes)
{
    // Call this directly before the click that opens the look-up. The zero timer fires in the next
    // event loop that runs, which is then the dialog's own; if events were processed earlier, no
    // modal widget would exist and QVERIFY would fail. The codes are captured by value because the
    // caller's list is gone by then.
    QTimer::singleShot(0, [codes] {
        auto *dialog = qobject_cast<TfrmClbm_Fzlr *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        DBGrid *grid = dialog->DBGrid1;
        bool first = true;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            // Column 1 holds the goods code. A code that is not listed is passed over silently, so
            // the scenarios check the resulting lines themselves.
            if (!codes.contains(grid->model()->index(row, 1).data().toString()))
                continue;
            // The first hit is a plain click, which replaces whatever was selected; further hits
            // hold Ctrl to add to it. For G05 and G06 that is one plain click and one Ctrl click,
            // in grid order and not in the order of the codes.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              grid->visualRect(grid->model()->index(row, 1)).center());
            first = false;
        }
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
}

// Types each password into the re-login dialog when it shows, pressing OK (a null
// password presses Cancel); the last one should end the dialog. Returns how many
// times the dialog was met.
std::shared_ptr<int> whenReloginShows(const QStringList &passwords)
{
    // The counter is shared because the timer's lambda goes on counting after this function has
    // returned, and the scenario reads the result after its click.
    auto seen = std::make_shared<int>(0);
    auto *timer = new QTimer(qApp);
    // This polls instead of firing once, because the dialog comes up somewhere in the middle of a
    // save and may come up again after a wrong password.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, passwords] {
        auto *dialog = qobject_cast<TFrmrelogin *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Counting happens before the button is pressed, so a dialog met while that press is still
        // being handled already gets the next password.
        const int round = (*seen)++;
        // With two passwords, round 0 gives 1 >= 2 and polling goes on; round 1 gives 2 >= 2 and
        // the timer is given up before the last password is typed.
        if (round + 1 >= passwords.size())
            timer->deleteLater();
        // isNull tells QString() from an empty password, which would still be typed. value() also
        // gives a null string beyond the end of the list, so a surplus round cancels instead of
        // reading out of range.
        if (passwords.value(round).isNull()) {
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
            return;
        }
        dialog->Edit1->setText(passwords.value(round));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    QObject::connect(qApp, &QObject::destroyed, timer, &QObject::deleteLater);
    timer->start(20);
    // The timer is the context object of this shot, so the call is dropped if the timer has
    // already been deleted after its last password.
    QTimer::singleShot(10000, timer, [timer] { timer->deleteLater(); }); // never hangs
    return seen;
}

QTreeWidgetItem *nodeOf(QTreeWidget *tree, const QString &code)
{
    // The closing bracket belongs to the search text: "(54)" finds the node of 54 but not
    // "(54-001)", although both codes begin alike. MatchRecursive also searches below the top
    // level.
    const QList<QTreeWidgetItem *> found =
        tree->findItems(QStringLiteral("(%1)").arg(code), Qt::MatchStartsWith | Qt::MatchRecursive);
    // A null result is a valid answer, used to show that a node has left the tree.
    return found.isEmpty() ? nullptr : found.first();
}

// A value picks both a row in scenarios_data() and a branch in scenarios(); a new one needs both.
// The two DeleteEdit values share a branch and differ in whether the invoice has lines when A
// opens it.
enum class Scenario {
    EditEdit,
    EditDelete,
    DeleteEdit,
    DeleteEditShownWithoutLines,
    StaleCustomerAndGoods,
    RefreshReadsStoredGoods,
    ClassificationDeleteAgainstNewChild,
    GoodsUnderVanishedClassification,
    ServerRestartMidEntry,
    ServerRestartLoginGivenUp,
};

} // namespace

// This lets the enum travel through QVariant in the test table. It has to stand at global scope,
// after the enum and before its use in addColumn and QFETCH.
Q_DECLARE_METATYPE(Scenario)

class TestTwoClients : public QObject {
    Q_OBJECT
private slots:
    // The kit is built once for the whole run and must come first, since MainForm is dereferenced
    // right after it.
    void initTestCase()
    {
        m_kit = std::make_unique<InvoiceKit>();
        LoginRenewal::install(*MainForm);
    }
    // B's connection goes before the kit that owns the server it talks to.
    void cleanupTestCase()
    {
        m_other.reset();
        m_kit.reset();
    }
    // Runs before each table row. B gets a new connection and login here because some scenarios
    // restart the server, and the new recorder makes index 0 the first box of the current
    // scenario.
    void init()
    {
        m_kit->reseed();
        m_dialogs = std::make_unique<Dialogs::Recorder>();
        m_other = std::make_unique<SocketConnection>();
        m_kit->server().connectAndLogin(*m_other);
    }
    // Also runs when a check has left the scenario halfway, possibly with a window still editing.
    // The windows close first, while the recorder is still there to receive a box they might show.
    void cleanup()
    {
        m_kit->closeWindows();
        m_dialogs.reset();
        m_other.reset();
    }

    void scenarios_data();
    void scenarios();

private:
    // Operator B's change, through a command text on its own connection.
    void other(const QString &sql) { m_other->execute(QStringLiteral("DataSetProviderhz"), sql, {}); }
    TFrmkp *openInvoices()
    {
        TFrmkp *w = OpenChildForm(Frmkp, MainForm);
        // Lets events that opening the window has posted run before the first click.
        QTest::qWait(0);
        return w;
    }
    // An index beyond the boxes shown gives an empty text, so a box that did not appear fails the
    // text check instead of causing a read out of range.
    QString shownText(int index) const
    {
        return index < m_dialogs->shown().size() ? m_dialogs->shown().at(index).text : QString();
    }

    // Declared first and so destroyed last, after the recorder and B's connection.
    std::unique_ptr<InvoiceKit> m_kit;
    std::unique_ptr<Dialogs::Recorder> m_dialogs;
    std::unique_ptr<SocketConnection> m_other;
};

void TestTwoClients::scenarios_data()
{
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QString>("message");     // the first box A reads (a part of it)
    // The rows come back as one string per record with the fields joined by "|", such as
    // 2024-02-01|华联超市|赵六改 for three columns.
    QTest::addColumn<QString>("storedQuery"); // what is stored afterwards ...
    QTest::addColumn<QStringList>("stored");  // ... row by row

    // The expected row mixes both operators' work: A's date and B's salesperson name. Losing
    // either change makes the comparison fail.
    QTest::newRow("edit/edit") << Scenario::EditEdit << QStringLiteral("销售单“XS001”已被其他用户修改")
                               << QStringLiteral("select rq, khname, ywyname from xsdtb where xsdid='XS001'")
                               << QStringList{"2024-02-01|华联超市|赵六改"};
    // The join returns a row only where head and line both exist, so the two rows prove that the
    // second save stored the head with A's date and both lines again.
    QTest::newRow("edit/delete") << Scenario::EditDelete << QStringLiteral("销售单“XS001”已被其他用户删除")
                                 << QStringLiteral("select t.rq, z.chid from xsdtb t join xsdzb z on z.xsdid=t.xsdid "
                                                   "where t.xsdid='XS001' order by z.chid")
                                 << QStringList{"2024-02-01|G01", "2024-02-01|G02"};
    // These rows describe the moment after the refused delete, not the end of the scenario, which
    // deletes the invoice after all.
    QTest::newRow("delete/edit") << Scenario::DeleteEdit
                                 << QStringLiteral("销售单“XS001”没有删除：该销售单的明细已被其他用户修改，与您看到的不同")
                                 << QStringLiteral("select chid from xsdzb where xsdid='XS001' order by chid")
                                 << QStringList{"G01", "G02", "G03"};
    QTest::newRow("delete/edit of an invoice shown without lines")
        << Scenario::DeleteEditShownWithoutLines
        << QStringLiteral("销售单“XS001”没有删除：该销售单的明细已被其他用户修改，与您看到的不同")
        << QStringLiteral("select chid from xsdzb where xsdid='XS001' order by chid") << QStringList{"G03"};
    // One box has to name both missing codes, and the zero count shows that the head was not
    // stored without its line.
    QTest::newRow("stale customer and goods")
        << Scenario::StaleCustomerAndGoods
        << QStringLiteral("提交时产生2条错误!\n以下编号在服务器上不存在（可能已被其他用户删除），销售单未保存：客户 K02；存货 G04")
        << QStringLiteral("select count(*) from xsdtb where xsdid='XS009'") << QStringList{"0"};
    // An empty message means that A must not see a box at all.
    QTest::newRow("refresh reads stored goods") << Scenario::RefreshReadsStoredGoods << QString()
                                                << QStringLiteral("select chname from ch where chid='G01'")
                                                << QStringList{"可乐新"};
    QTest::newRow("classification delete against a new child")
        << Scenario::ClassificationDeleteAgainstNewChild << QStringLiteral("该分类之下仍有子分类，不可删除")
        << QStringLiteral("select chflid from chfl where chflid like '54%' order by chflid")
        << QStringList{"54", "54-001"};
    QTest::newRow("goods under a vanished classification")
        << Scenario::GoodsUnderVanishedClassification
        << QStringLiteral("服务器没有保存这个存货：存货分类不存在或不是末级分类，存货档案未保存")
        << QStringLiteral("select count(*) from ch where chid='G09'") << QStringList{"0"};
    // The expected message is the one for the wrong password, which is the first box of this
    // scenario.
    QTest::newRow("server restart mid-entry") << Scenario::ServerRestartMidEntry << QStringLiteral("口令不正确")
                                              << QStringLiteral("select z.chid, z.quantity1 from xsdzb z where xsdid='XS010'")
                                              << QStringList{"G01|5"};
    QTest::newRow("server restart, login given up, then saved")
        << Scenario::ServerRestartLoginGivenUp << QStringLiteral("没有重新登录，操作没有完成")
        << QStringLiteral("select khid from xsdtb where xsdid='XS011'") << QStringList{"K01"};
}

// Each branch queues its answers, clicks, and checks A's window; the message and the stored rows
// are then compared after the switch. The DeleteEdit and ClassificationDelete branches return
// early, because their message is not the first box: a question comes before it.
void TestTwoClients::scenarios()
{
    QFETCH(Scenario, scenario);
    QFETCH(QString, message);
    QFETCH(QString, storedQuery);
    QFETCH(QStringList, stored);

    switch (scenario) {
    case Scenario::EditEdit: {
        TFrmkp *w = openInvoices();
        click(w->n_edit);
        typeInto(w->DBEdit2, QStringLiteral("2024-02-01"));
        // B stores this after A has begun to edit, so A's save meets a row that differs from the
        // one A read.
        other(QStringLiteral("update xsdtb set ywyname='赵六改' where xsdid='XS001'"));
        // Answers are used up in the order in which the boxes appear, so both are queued before
        // the one click that shows both boxes.
        m_dialogs->answer(true); // show the stored version
        m_dialogs->answer(true); // take it, with A's changes on top
        click(w->n_save);
        QVERIFY(shownText(1).contains(QStringLiteral("业务员名称：赵六改")));
        // Still editing, showing B's salesperson name and A's date; the second save goes through.
        QCOMPARE(w->editorMode(), Mode::Edit);
        QCOMPARE(w->DBEdit2->text(), QStringLiteral("2024-02-01"));
        QCOMPARE(w->DBEdit6->text(), QStringLiteral("赵六改"));
        // The edit now rests on B's version and nothing has changed since, so no further answer is
        // queued.
        click(w->n_save);
        QCOMPARE(w->editorMode(), Mode::Browse);
        break;
    }
    case Scenario::EditDelete: {
        TFrmkp *w = openInvoices();
        click(w->n_edit);
        typeInto(w->DBEdit2, QStringLiteral("2024-02-01"));
        // The lines go before the head, so no line is left without its invoice in between.
        other(QStringLiteral("delete from xsdzb where xsdid='XS001'"));
        other(QStringLiteral("delete from xsdtb where xsdid='XS001'"));
        m_dialogs->answer(true); // keep the input as a new invoice
        click(w->n_save);
        // Answering yes has stored nothing yet: the window has turned to adding, with the old
        // number and the two lines A still held, and the next save writes them.
        QCOMPARE(w->editorMode(), Mode::Insert);
        QCOMPARE(w->DBEdit1->text(), QStringLiteral("XS001"));
        QCOMPARE(dm->ClientDataSetxsdzb->recordCount(), 2);
        click(w->n_save);
        QCOMPARE(w->editorMode(), Mode::Browse);
        break;
    }
    case Scenario::DeleteEdit:
    case Scenario::DeleteEditShownWithoutLines: {
        const bool withoutLines = scenario == Scenario::DeleteEditShownWithoutLines;
        // Done before the window opens, so A really sees an invoice without lines. B's later line
        // then takes the count from 0 to 1, where the other variant goes from 2 to 3.
        if (withoutLines)
            m_kit->exec(QStringLiteral("delete from xsdzb where xsdid='XS001'"));
        TFrmkp *w = openInvoices();
        QCOMPARE(dm->ClientDataSetxsdzb->recordCount(), withoutLines ? 0 : 2);
        // B stores a line between A's showing the invoice and A's deleting it.
        other(QStringLiteral("insert into xsdzb (xsdid, chid, chname, quantity1) values ('XS001', 'G03', '矿泉水', 1)"));
        m_dialogs->answer(true); // "请确认是否要删除"
        click(w->n_delete);
        // The window shows the invoice as stored now, and can delete it after a look.
        QCOMPARE(w->editorMode(), Mode::Browse);
        QCOMPARE(w->DBEdit1->text(), QStringLiteral("XS001"));
        QCOMPARE(dm->ClientDataSetxsdzb->recordCount(), withoutLines ? 1 : 3);
        // Compared here and not after the switch, because the second delete empties the result.
        QCOMPARE(m_kit->rows(storedQuery), stored);
        m_dialogs->answer(true);
        click(w->n_delete);
        QCOMPARE(m_kit->rows(storedQuery), QStringList());
        // Index 0 is the question of the first delete and index 1 the refusal; the question of the
        // second delete comes after them.
        QVERIFY2(shownText(1).startsWith(message), qPrintable(shownText(1))); // after "请确认是否要删除"
        return;
    }
    case Scenario::StaleCustomerAndGoods: {
        TFrmkp *w = openInvoices();
        click(w->n_insert);
        typeInto(w->DBEdit1, QStringLiteral("XS009"));
        typeInto(w->DBEdit3, QStringLiteral("K02"));
        // The customer code is confirmed while K02 is still stored. B deletes it and G04 only
        // after both are in the invoice, which leaves the save to find them missing.
        QTest::keyClick(w->DBEdit3, Qt::Key_Return);
        whenGoodsLookupShows({QStringLiteral("G04")});
        click(w->n_insertone);
        QCOMPARE(dm->ClientDataSetxsdzb->recordCount(), 1);
        other(QStringLiteral("delete from kh where khid='K02'"));
        other(QStringLiteral("delete from ch where chid='G04'"));
        click(w->n_save);
        // Everything typed is kept for a correction.
        QCOMPARE(w->editorMode(), Mode::Insert);
        QCOMPARE(w->DBEdit3->text(), QStringLiteral("K02"));
        QCOMPARE(dm->ClientDataSetxsdzb->recordCount(), 1);
        click(w->n_cancel);
        QCOMPARE(w->editorMode(), Mode::Browse);
        break;
    }
    case Scenario::RefreshReadsStoredGoods: {
        TFrmkp *w = openInvoices();
        other(QStringLiteral("update ch set chname='可乐新' where chid='G01'"));
        other(QStringLiteral("insert into ch (chid, chname, chflid) values ('G05', '酸奶', '53-001')"));
        other(QStringLiteral("delete from ch where chid='G04'"));
        // By now B has renamed, added and deleted goods. G06 is stored after this refresh, so it
        // can be offered only if the look-up reads the goods again itself.
        click(w->n_refresh);
        // The look-up of "增行" offers what B stored a moment ago.
        other(QStringLiteral("insert into ch (chid, chname, chflid) values ('G06', '豆浆', '53-001')"));
        click(w->n_edit);
        whenGoodsLookupShows({QStringLiteral("G05"), QStringLiteral("G06")});
        click(w->n_insertone);
        // Both goods B stored after A opened the window are offered, with their names.
        QVERIFY(dm->ClientDataSetxsdzb->locate(QStringLiteral("chid"), QStringLiteral("G05")));
        // locate() has moved the set to the G05 line, and fieldByName reads the current record;
        // the two calls belong together.
        QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("chname"))->asString(), QStringLiteral("酸奶"));
        QVERIFY(dm->ClientDataSetxsdzb->locate(QStringLiteral("chid"), QStringLiteral("G06")));
        QCOMPARE(dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("chname"))->asString(), QStringLiteral("豆浆"));
        click(w->n_save);
        QCOMPARE(w->editorMode(), Mode::Browse);
        break;
    }
    case Scenario::ClassificationDeleteAgainstNewChild: {
        // Stored before A opens the tree, so node 54 is there without children; B's child comes
        // after the tree has been read.
        m_kit->exec(QStringLiteral("insert into chfl (chflid, chflname) values ('54', '新类')"));
        TFrmchfl *w = OpenChildForm(Frmchfl, MainForm);
        QTest::qWait(0);
        other(QStringLiteral("insert into chfl (chflid, chflname) values ('54-001', '新小类')"));
        QTreeWidgetItem *node = nodeOf(w->TreeView1, QStringLiteral("54"));
        QVERIFY(node && node->childCount() == 0); // A's tree is stale
        w->TreeView1->setCurrentItem(node);
        m_dialogs->answer(true); // "请确认是否要删除"
        click(w->n_delete);
        QCOMPARE(m_dialogs->shown().last().kind, Kind::Information);
        // The tree is read again: the node now shows B's child.
        node = nodeOf(w->TreeView1, QStringLiteral("54"));
        // The node is searched for again because reading the tree anew may have deleted the item
        // that the old pointer refers to.
        QVERIFY(node);
        QCOMPARE(node->childCount(), 1);
        QVERIFY(w->n_insert->isEnabled());
        QCOMPARE(m_kit->rows(storedQuery), stored);
        // The refusal is the last box here, after the question, hence the comparison in this
        // branch and the early return.
        QCOMPARE(m_dialogs->shown().last().text, message);
        return;
    }
    case Scenario::GoodsUnderVanishedClassification: {
        m_kit->exec(QStringLiteral("insert into chfl (chflid, chflname) values ('01-002', '茶饮')"));
        TFrmch *w = OpenChildForm(Frmch, MainForm);
        QTest::qWait(0);
        // The node is selected while the classification still exists. After B's delete the new
        // goods are started under a code that only A's tree still has.
        w->TreeView1->setCurrentItem(nodeOf(w->TreeView1, QStringLiteral("01-002")));
        other(QStringLiteral("delete from chfl where chflid='01-002'"));
        click(w->n_insert);
        typeInto(w->DBEdit1, QStringLiteral("G09"));
        typeInto(w->DBEdit2, QStringLiteral("红茶"));
        click(w->n_save);
        // Reading the tree again after the refusal must not bring up a second box.
        QCOMPARE(m_dialogs->shown().size(), 1);
        QCOMPARE(m_dialogs->shown().first().kind, Kind::ErrorReport);
        // The tree follows the server; the goods stay typed until "放弃".
        QVERIFY(!nodeOf(w->TreeView1, QStringLiteral("01-002")));
        QVERIFY(w->isEditing());
        QCOMPARE(w->DBEdit1->text(), QStringLiteral("G09"));
        click(w->n_cancel);
        QVERIFY(!w->isEditing());
        break;
    }
    case Scenario::ServerRestartMidEntry: {
        TFrmkp *w = openInvoices();
        click(w->n_insert);
        typeInto(w->DBEdit1, QStringLiteral("XS010"));
        typeInto(w->DBEdit3, QStringLiteral("K01"));
        QTest::keyClick(w->DBEdit3, Qt::Key_Return);
        whenGoodsLookupShows({QStringLiteral("G01")});
        click(w->n_insertone);
        // The line has to be in edit state to take a value, and it is posted before the restart so
        // that the save finds a finished line.
        dm->ClientDataSetxsdzb->edit();
        dm->ClientDataSetxsdzb->fieldByName(QStringLiteral("quantity1"))->setAsFloat(5);
        dm->ClientDataSetxsdzb->post();
        // The connection is lost with the invoice still unsaved, so the save is the request that
        // runs into it.
        m_kit->server().restart();
        // A wrong password first, then the right one; then the save goes through.
        const std::shared_ptr<int> seen = whenReloginShows({QStringLiteral("错的"), ServerThread::kPassword});
        click(w->n_save);
        // Two dialogs but one box: the wrong password is reported, the right one lets the same
        // click finish the save.
        QCOMPARE(*seen, 2);
        QCOMPARE(w->editorMode(), Mode::Browse);
        QCOMPARE(m_dialogs->shown().size(), 1);
        // The client is listed by the restarted server again.
        QCOMPARE(m_kit->server().entries().size(), 1);
        break;
    }
    case Scenario::ServerRestartLoginGivenUp: {
        TFrmkp *w = openInvoices();
        click(w->n_insert);
        typeInto(w->DBEdit1, QStringLiteral("XS011"));
        typeInto(w->DBEdit3, QStringLiteral("K01"));
        m_kit->server().restart();
        // The list holds one null string, so the first dialog is cancelled and polling ends.
        std::shared_ptr<int> seen = whenReloginShows({QString()});
        click(w->n_save);
        QCOMPARE(*seen, 1);
        QCOMPARE(m_dialogs->shown().first().kind, Kind::ErrorReport);
        QCOMPARE(w->editorMode(), Mode::Insert);
        QCOMPARE(w->DBEdit1->text(), QStringLiteral("XS011"));
        // Giving up the login must store nothing, while the input above stays in the window.
        QCOMPARE(m_kit->rows(storedQuery), QStringList());
        // The next request asks again.
        seen = whenReloginShows({ServerThread::kPassword});
        click(w->n_save);
        QCOMPARE(*seen, 1);
        QCOMPARE(w->editorMode(), Mode::Browse);
        break;
    }
    }
    // Common ending for the branches that did not return. The expected message is compared as a
    // beginning of the first box, so boxes that follow do not matter here.
    QCOMPARE(m_kit->rows(storedQuery), stored);
    if (message.isEmpty())
        QVERIFY2(m_dialogs->shown().isEmpty(), qPrintable(shownText(0)));
    else
        QVERIFY2(shownText(0).startsWith(message), qPrintable(shownText(0)));
}

int main(int argc, char **argv)
{
    // A platform set from outside is kept, so the windows can be watched on a screen. This has to
    // happen before the application object is built, because Qt picks the platform plugin there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportingApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Quenby"));
    TestTwoClients test;
    // qExec returns the number of failed checks, so the process ends with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_twoclients.moc"
