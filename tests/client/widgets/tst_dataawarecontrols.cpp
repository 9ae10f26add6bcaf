// DBEdit, DBGrid and DBNavigator bound through a DataSource to a ClientDataSet that
// fetches its records from a real server on 127.0.0.1, over a SQLite file seeded below.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataSetTableModel.h"
#include "DataSource.h"
#include "Database.h"
#include "Dialogs.h"
#include "Operators.h"
#include "ReportingApplication.h"
#include "ServerThread.h"
#include "SocketConnection.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <memory>

namespace {

// What the controls are bound to, stored in the server's database: three operators
// (ServerThread adds 张三), one goods class, one customer with an account number, and
// three lines of invoice X1, the first without an amount yet.
void seedControlData(Database &db)
{
    operators::addOrReset(db, QStringLiteral("admin"), QStringLiteral("admin-口令"));
    operators::addOrReset(db, QStringLiteral("李四"), QStringLiteral("ls-口令"));
    db.execute(QStringLiteral("insert into chfl values ('01','食品'),('01-001','点心')"));
    db.execute(QStringLiteral("insert into ch (chid,chname,chflid) values ('c1','饼干','01-001'),('c2','面包','01-001'),"
                              "('c3','牛奶','01-001')"));
    db.execute(QStringLiteral("insert into kh (khid,khname,accountid) values ('K01','华联超市','622848')"));
    // Quantity times price gives the amount in the lines that have one: 1 x 4 = 4 and 2 x 3 = 6.
    // Later tests look for these values by row.
    db.execute(QStringLiteral("insert into xsdzb (xsdid,chid,chname,quantity1,price1,money1) values "
                              "('X1','c1','饼干',3,2.5,null),('X1','c2','面包',1,4,4),('X1','c3','牛奶',2,3,6)"));
}

// The record sets the tests open, by short name: a provider of the server object and
// the command text it runs. Every one names its statement: a provider keeps the last
// command text this connection sent it.
struct Query {
    // Both texts are turned into QString with fromLatin1(), so they must stay plain ASCII; Chinese
    // text in a condition would arrive garbled.
    const char *provider;
    const char *commandText;
};

Query queryNamed(const QString &name)
{
    static const QMap<QString, Query> queries{
        // The operator names, as the login window lists them: admin, 张三, 李四.
        {QStringLiteral("operators"), {"DataSetProviderhz", "select username from user1 order by username"}},
        {QStringLiteral("customers"), {"DataSetProviderkh", "select khid, khname, accountid from kh"}},
        // Open, but without a record.
        {QStringLiteral("empty"), {"DataSetProviderkh", "select khid from kh where khid = 'none'"}},
        {QStringLiteral("chfl"), {"DataSetProviderchfl", "select * from chfl"}},
        {QStringLiteral("xsdzb"),
         {"DataSetProviderxsdzb2",
          "select xsdid, chid, chname, quantity1, price1, money1 from xsdzb where xsdid = 'X1' order by chid"}},
    };
    // value() would return null pointers for a mistyped name, and the data set would open with an
    // empty provider and command. Stopping the run points at the typing mistake itself.
    if (!queries.contains(name))
        qFatal("no query named %s", qPrintable(name));
    return queries.value(name);
}

} // namespace

// The server and its logged-in connection serve the whole run, while window, data set and source
// are new for each test and each data row. Tests post changes such as "admin2" and the next one
// expects "admin" again, so they count on post() leaving the server's table alone.
class TestDataAwareControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void editShowsFieldOfCurrentRecord();
    void typingStartsEditAndPendingTextIsWritten_data();
    void typingStartsEditAndPendingTextIsWritten();
    void typingIsRefusedWhenDataSetCannotEdit_data();
    void typingIsRefusedWhenDataSetCannotEdit();
    void cancelAndEscapeShowStoredValue();
    void enterWritesFieldBeforeKeyHandler();
    void maskedCodeIsStoredInMaskForm_data();
    void maskedCodeIsStoredInMaskForm();
    void passwordCharHidesClearText();
    void fullEditRefusesMoreAndSaysSo();

    void gridModelStaysConsistent();
    void gridColumnsFromDeclarationOrFields();
    void gridRowFollowsCursorBothWays();
    void selectedBookmarksComeInGridOrder();
    void inPlaceEditIsInFieldBeforeEnterHandler();
    void invalidCellTextIsReportedAndEditorStays();
    void readOnlyGridOpensNoEditor();
    void customCellPainterDrawsCells();

    void navigatorMovesAndFollowsEnds();
    void navigatorButtonsAreConfigurableAndNamed();

private:
    void open(const QString &name);
    ClientDataSet::Bookmark bookmarkAtRow(int row);
    QPoint cellCentre(DBGrid &grid, int row, int column);

    // Declared so that destruction, which runs in reverse, takes the window with its controls
    // first and the server last. cleanup() keeps the same order for the parts made per test.
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<SocketConnection> m_connection;
    std::unique_ptr<ClientDataSet> m_dataSet;
    std::unique_ptr<DataSource> m_source;
    std::unique_ptr<QWidget> m_window;
};

void TestDataAwareControls::initTestCase()
{
    // The seed function is handed to the server, so the rows are in its database before the first
    // client asks for them.
    m_server = std::make_unique<ServerThread>(seedControlData);
    m_connection = std::make_unique<SocketConnection>();
    m_server->connectAndLogin(*m_connection);
}

// The source is bound to a data set that is still closed. Each test decides when to open it, which
// lets controls be attached before or after.
void TestDataAwareControls::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 400);
    m_dataSet = std::make_unique<ClientDataSet>();
    m_dataSet->setRemoteServer(m_connection.get());
    m_source = std::make_unique<DataSource>();
    m_source->setDataSet(m_dataSet.get());
}

// The tests create their controls as children of the window and never delete them, so resetting
// the window is what destroys them.
void TestDataAwareControls::cleanup()
{
    m_window.reset(); // controls first, then what they are bound to
    m_source.reset();
    m_dataSet.reset();
}

// Sets provider and command each time, so a test may close the data set and open another query on
// the same one.
void TestDataAwareControls::open(const QString &name)
{
    const Query query = queryNamed(name);
    m_dataSet->setProviderName(QString::fromLatin1(query.provider));
    m_dataSet->setCommandText(QString::fromLatin1(query.commandText));
    m_dataSet->open();
}

// Counts rows from 0, while recNo() counts from 1. The cursor stays on the row asked for, so
// callers must not rely on its earlier place.
ClientDataSet::Bookmark TestDataAwareControls::bookmarkAtRow(int row)
{
    m_dataSet->moveTo(row);
    return m_dataSet->bookmark();
}

// The point is in viewport coordinates, so clicks must go to grid.viewport() and not to the grid,
// whose header would shift them. The grid has to be shown first for its layout to be real.
QPoint TestDataAwareControls::cellCentre(DBGrid &grid, int row, int column)
{
    return grid.visualRect(grid.model()->index(row, column)).center();
}

// ---------------------------------------------------------------- DBEdit

void TestDataAwareControls::editShowsFieldOfCurrentRecord()
{
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    QCOMPARE(edit->text(), QString()); // closed
    open(QStringLiteral("operators"));
    QCOMPARE(edit->text(), QStringLiteral("admin"));
    // The limit comes from the bound field, as nothing here sets it;
    // fullEditRefusesMoreAndSaysSo() types past it.
    QCOMPARE(edit->maxLength(), 50);
    // The names come in code point order: "a" is U+0061, 张 is U+5F20 and 李 is U+674E.
    m_dataSet->next();
    QCOMPARE(edit->text(), QStringLiteral("张三"));
    m_dataSet->last();
    QCOMPARE(edit->text(), QStringLiteral("李四"));
    m_dataSet->close();
    QCOMPARE(edit->text(), QString());

    // A name that the record set does not have must leave the edit empty and must not make opening
    // fail.
    auto *unknown = new DBEdit(m_window.get());
    unknown->setDataSource(m_source.get());
    unknown->setDataField(QStringLiteral("nosuchfield"));
    open(QStringLiteral("operators"));
    QCOMPARE(unknown->text(), QString());

    m_dataSet->close();
    open(QStringLiteral("empty")); // open, but no record
    // Binding to a field while the data set is already open has to take effect at once, without
    // another open().
    unknown->setDataField(QStringLiteral("khid"));
    QCOMPARE(unknown->text(), QString());
    QTest::keyClicks(unknown, QStringLiteral("k1"));
    QCOMPARE(m_dataSet->state(), DataSetState::Insert); // typing into an empty set starts a record
    // The typed "k1" is still pending in the edit at this point; post() must fetch it before the
    // record is stored.
    m_dataSet->post();
    QCOMPARE(m_dataSet->recordCount(), 1);
    QCOMPARE(unknown->text(), QStringLiteral("k1"));
}

void TestDataAwareControls::typingStartsEditAndPendingTextIsWritten_data()
{
    // Each row names one event that has to move the typed text from the edit into the field.
    QTest::addColumn<QString>("how");
    QTest::newRow("post") << "post";
    QTest::newRow("move to another record") << "next";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("focus leaves the edit") << "focus";
}

void TestDataAwareControls::typingStartsEditAndPendingTextIsWritten()
{
    QFETCH(QString, how);
    auto *edit = new DBEdit(m_window.get());
    auto *other = new QLineEdit(m_window.get());
    other->move(0, 40);
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    open(QStringLiteral("operators"));
    m_window->show();
    // Without an active window no widget gets the keyboard focus, and the row that moves it to the
    // other edit would wait in vain.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    edit->setFocus();

    // Puts the cursor behind "admin" with nothing selected, so that the key adds to the text and
    // does not replace it.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("2"));
    QCOMPARE(m_dataSet->state(), DataSetState::Edit);
    QCOMPARE(edit->text(), QStringLiteral("admin2")); // entering edit state kept the keystroke
    // Until one of the four events happens the text lives in the edit alone: it shows "admin2"
    // while the field still holds "admin".
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("username"))->asString(), QStringLiteral("admin"));

    if (how == u"post") {
        m_dataSet->post();
    } else if (how == u"next") {
        // Leaving the record is what writes the text. The step back returns to the same record so
        // that the common check below can read it.
        m_dataSet->next();
        m_dataSet->first();
    } else if (how == u"enter") {
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
    }
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("username"))->asString(), QStringLiteral("admin2"));
    QVERIFY(!edit->hasPendingText());
}

void TestDataAwareControls::typingIsRefusedWhenDataSetCannotEdit_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("shown");
    // With automatic edit off the edit is still bound and goes on showing "admin"; it just may not
    // start an edit.
    QTest::newRow("automatic edit off") << "autoEdit" << "admin";
    QTest::newRow("dataset closed") << "closed" << "";
    QTest::newRow("not bound") << "unbound" << "";
}

void TestDataAwareControls::typingIsRefusedWhenDataSetCannotEdit()
{
    QFETCH(QString, why);
    QFETCH(QString, shown);
    auto *edit = new DBEdit(m_window.get());
    // In the unbound row the data set is opened all the same, so the missing source is the sole
    // reason for the refusal.
    if (why != u"unbound")
        edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    if (why != u"closed")
        open(QStringLiteral("operators"));
    if (why == u"autoEdit")
        m_source->setAutoEdit(false);

    QTest::keyClicks(edit, QStringLiteral("xy"));
    // The keys must leave no trace: neither in the text, nor in the data set's state, nor as
    // pending text that a later post would write.
    QCOMPARE(edit->text(), shown);
    QVERIFY(m_dataSet->state() != DataSetState::Edit);
    QVERIFY(!edit->hasPendingText());
}

void TestDataAwareControls::cancelAndEscapeShowStoredValue()
{
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    open(QStringLiteral("operators"));

    QTest::keyClicks(edit, QStringLiteral("zz"));
    // Cancelling the record has to drop the text still pending in the edit too, not just the
    // values already in fields.
    m_dataSet->cancel();
    QCOMPARE(edit->text(), QStringLiteral("admin"));

    QTest::keyClicks(edit, QStringLiteral("zz"));
    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(edit->text(), QStringLiteral("admin"));
    // Posting after Escape proves that the text is gone and not merely hidden: a pending "zz"
    // would be written to the field now.
    m_dataSet->post();
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("username"))->asString(), QStringLiteral("admin"));
}

void TestDataAwareControls::enterWritesFieldBeforeKeyHandler()
{
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    open(QStringLiteral("operators"));
    QString seenByHandler;
    // The handler reads the field at the moment the key is reported. A window's own Enter rule may
    // compute from the field, so "admin9" must be there by then and not just after the handler
    // returns.
    connect(edit, &DBEdit::keyPressed, this, [&](QKeyEvent *event) {
        if (event->key() == Qt::Key_Return)
            seenByHandler = m_dataSet->fieldByName(QStringLiteral("username"))->asString();
    });
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("9"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(seenByHandler, QStringLiteral("admin9"));
}

// The middle part of a mask tells whether literals are stored: with 1 the dash goes into the
// field, with 0 it is shown but left out, so 01002 appears as 01-002. Positions not filled in are
// dropped in either case.
void TestDataAwareControls::maskedCodeIsStoredInMaskForm_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lowest level after a program-set prefix")
        << "99-999;1;_" << "01" << "001" << "01-001" << "01-001";
    // The dash counts as filled in once the two digits before it are there, so "01" is stored as
    // "01-".
    QTest::newRow("prefix alone") << "99-999;1;_" << "01" << "" << "01-" << "01-";
    QTest::newRow("top level") << "99;1;_" << "" << "53" << "53" << "53";
    // The blank character must not reach the field: "5" is stored, not "5_".
    QTest::newRow("one digit of two") << "99;1;_" << "" << "5" << "5" << "5";
    QTest::newRow("literals not stored") << "99-999;0;_" << "" << "01002" << "01002" << "01-002";
}

void TestDataAwareControls::maskedCodeIsStoredInMaskForm()
{
    QFETCH(QString, mask);
    QFETCH(QString, prefix);
    QFETCH(QString, keys);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("chflid"));
    open(QStringLiteral("chfl"));

    m_dataSet->insert();
    edit->setEditMask(mask);
    QCOMPARE(edit->editMask(), mask);
    // The keys have to continue behind a prefix, so "01" and then "001" give "01-001". Without a
    // prefix the cursor is put on the first position, from where the keys fill the mask.
    if (!prefix.isEmpty())
        edit->setText(prefix);
    else
        edit->home(false);
    QTest::keyClicks(edit, keys);
    m_dataSet->fieldByName(QStringLiteral("chflname"))->setAsString(QStringLiteral("新类"));
    // The typed code is still pending in the edit, and post() writes it in the form that the mask
    // asks for.
    m_dataSet->post();

    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("chflid"))->asString(), stored);
    QCOMPARE(edit->text(), shown);
}

void TestDataAwareControls::passwordCharHidesClearText()
{
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("accountid"));
    edit->setPasswordChar(u'*');
    open(QStringLiteral("customers"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // One character is shown for each of the six digits of 622848.
    QCOMPARE(edit->displayText(), QStringLiteral("******"));
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("7"));
    QCOMPARE(edit->displayText(), QStringLiteral("*******"));
    m_dataSet->post();
    // Hiding affects the display alone; the field receives the clear digits, with the 7 added at
    // the end.
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("accountid"))->asString(), QStringLiteral("6228487"));

    // A null character switches the hiding off again.
    edit->setPasswordChar(QChar());
    QCOMPARE(edit->displayText(), QStringLiteral("6228487"));

    // An edit still masking when its window closes goes away cleanly (cleanup()).
    auto *masked = new DBEdit(m_window.get());
    // A character other than the usual star shows that the one asked for is drawn, and not just
    // the style's own.
    masked->setPasswordChar(u'#');
    masked->setText(QStringLiteral("ab"));
    QCOMPARE(masked->displayText(), QStringLiteral("##"));
}

// ---------------------------------------------------------------- DBGrid

void TestDataAwareControls::gridModelStaysConsistent()
{
    auto *grid = new DBGrid(m_window.get());
    // Checks the model's signals against its contents during every change below. It is attached
    // before the source, so the opening of the data set is watched too.
    QAbstractItemModelTester tester(grid->dataModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid->setDataSource(m_source.get());
    open(QStringLiteral("xsdzb"));
    QCOMPARE(grid->model()->rowCount(), 3);
    QCOMPARE(grid->model()->columnCount(), 6);

    m_dataSet->next();
    m_dataSet->edit();
    m_dataSet->fieldByName(QStringLiteral("chname"))->setAsString(QStringLiteral("面包片"));
    // Row 1 is the second record and column 2 is chname, by its place in the select. The value
    // must show before the post.
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QStringLiteral("面包片"));
    m_dataSet->post();
    m_dataSet->insert();
    // A record being inserted counts as a row before it is posted, and cancelling takes that row
    // out again.
    QCOMPARE(grid->model()->rowCount(), 4);
    m_dataSet->cancel();
    QCOMPARE(grid->model()->rowCount(), 3);
    m_dataSet->append();
    m_dataSet->fieldByName(QStringLiteral("chid"))->setAsString(QStringLiteral("c4"));
    m_dataSet->post();
    QCOMPARE(grid->model()->rowCount(), 4);
    // The new c4 made four rows; deleting c1 leaves c2, c3 and c4, of which the filter then lets
    // c3 through.
    m_dataSet->first();
    m_dataSet->deleteRecord();
    QCOMPARE(grid->model()->rowCount(), 3);
    m_dataSet->setFilter(QStringLiteral("chid='c3'"));
    m_dataSet->setFiltered(true);
    QCOMPARE(grid->model()->rowCount(), 1);
    // Changing the columns while a filter is on must keep the rows: row 0 is still c3, and column
    // 1 is now its amount, 6.
    grid->setColumns({{QStringLiteral("chid")}, {QStringLiteral("money1")}});
    QCOMPARE(grid->model()->columnCount(), 2);
    QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("6"));
    m_dataSet->close();
    QCOMPARE(grid->model()->rowCount(), 0);
}

void TestDataAwareControls::gridColumnsFromDeclarationOrFields()
{
    auto *grid = new DBGrid(m_window.get());
    grid->setDataSource(m_source.get());
    open(QStringLiteral("xsdzb"));
    // Without declared columns the headers are the plain field names.
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("xsdid"));

    DBGridColumn hidden{QStringLiteral("xsdid")};
    hidden.visible = false;
    DBGridColumn code{QStringLiteral("chid"), QStringLiteral("存货编号"), 100};
    code.color = QColor(251, 251, 227);
    DBGridColumn amount{QStringLiteral("money1"), QStringLiteral("金额")};
    amount.readOnly = true;
    // The hidden column takes no number in the model, so chid is column 0, chname is 1 and money1
    // is 2 in the checks below.
    grid->setColumns({hidden, code, {QStringLiteral("chname"), QStringLiteral("存货名称"), 120}, amount});

    QCOMPARE(grid->model()->columnCount(), 3); // the hidden column is not counted
    QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("存货编号"));
    QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("金额"));
    QCOMPARE(grid->horizontalHeader()->sectionSize(0), 100);
    QCOMPARE(grid->horizontalHeader()->sectionSize(1), 120);
    QCOMPARE(grid->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(251, 251, 227));
    QCOMPARE(grid->model()->index(1, 2).data().toString(), QStringLiteral("4"));
    QVERIFY(!grid->columnReadOnly(0));
    QVERIFY(grid->columnReadOnly(2));
    // The model's flags must agree with columnReadOnly(), because the view asks the flags before
    // it opens an editor.
    QVERIFY(!(grid->model()->flags(grid->model()->index(0, 2)) & Qt::ItemIsEditable));
}

void TestDataAwareControls::gridRowFollowsCursorBothWays()
{
    auto *grid = new DBGrid(m_window.get());
    grid->resize(600, 300);
    grid->setDataSource(m_source.get());
    open(QStringLiteral("xsdzb"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QCOMPARE(grid->currentIndex().row(), 0);
    m_dataSet->next();
    QCOMPARE(grid->currentIndex().row(), 1);
    m_dataSet->last();
    QCOMPARE(grid->currentIndex().row(), 2);

    // The other direction: a click on row 0 must take the data set back from record 3 to record 1,
    // and the Down key on to record 2.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(*grid, 0, 1));
    QCOMPARE(m_dataSet->recNo(), 1);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(m_dataSet->recNo(), 2);
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("chid"))->asString(), QStringLiteral("c2"));
}

void TestDataAwareControls::selectedBookmarksComeInGridOrder()
{
    auto *grid = new DBGrid(m_window.get());
    grid->resize(600, 300);
    grid->setReadOnly(true);
    grid->setRowSelect(true);
    grid->setMultiSelect(true);
    grid->setDataSource(m_source.get());
    open(QStringLiteral("xsdzb"));
    // Collected before the clicks, because bookmarkAtRow() moves the cursor and the grid's current
    // row follows it.
    const QList<ClientDataSet::Bookmark> inGridOrder{bookmarkAtRow(0), bookmarkAtRow(1), bookmarkAtRow(2)};
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // Clicked bottom first, top next, middle last.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(*grid, 2, 0));
    // The first click, made without Ctrl, starts the selection; the clicks with Ctrl add to it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(*grid, 0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(*grid, 1, 0));
    // Collecting the bookmarks must not leave the cursor on another record, so its place is
    // compared before and after.
    const int cursorBefore = m_dataSet->recNo();
    QCOMPARE(grid->selectedBookmarks(), inGridOrder);
    QCOMPARE(m_dataSet->recNo(), cursorBefore);

    // Ctrl with a click takes a row out of the selection again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre(*grid, 0, 0));
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    QCOMPARE(grid->selectedBookmarks(), (QList<ClientDataSet::Bookmark>{inGridOrder[1], inGridOrder[2]}));
}

void TestDataAwareControls::inPlaceEditIsInFieldBeforeEnterHandler()
{
    auto *grid = new DBGrid(m_window.get());
    grid->resize(600, 300);
    grid->setDataSource(m_source.get());
    grid->setColumns({{QStringLiteral("chid")}, {QStringLiteral("quantity1")}, {QStringLiteral("price1")},
                      {QStringLiteral("money1")}});
    open(QStringLiteral("xsdzb"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    grid->setFocus();

    // A snapshot taken inside the handler. The column and the editor change right after it, so
    // checking them later would not show what the handler found.
    struct Seen {
        int column;
        QString quantity;
        DataSetState state;
        bool editorOpen;
    };
    QList<Seen> seen;
    connect(grid, &DBGrid::keyPressed, this, [&](QKeyEvent *event) {
        if (event->key() != Qt::Key_Return)
            return;
        seen.append({grid->selectedIndex(), m_dataSet->fieldByName(QStringLiteral("quantity1"))->asString(),
                     m_dataSet->state(), grid->editorMode()});
        grid->setSelectedIndex(grid->selectedIndex() + 1); // the window's own Enter rule
        event->accept();
    });

    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(m_dataSet->recNo(), 2);
    // Column 1 of row 1 is the quantity of c2, which is 1. The first key replaces it and the
    // second goes to the editor, so the text becomes 75.
    QTest::keyClicks(grid, QStringLiteral("7")); // opens the editor with this key
    // The editor has no accessor used here; it is found as the widget holding the focus, which is
    // why the window had to be active.
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QCOMPARE(m_dataSet->state(), DataSetState::Edit);
    QTest::keyClicks(editor, QStringLiteral("5"));
    QTest::keyClick(editor, Qt::Key_Return);

    // Enter inside the editor must reach the handler once, with 75 already in the field, the
    // editor closed and the record still being edited.
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].column, 1);
    QCOMPARE(seen[0].quantity, QStringLiteral("75"));
    QCOMPARE(seen[0].state, DataSetState::Edit);
    QVERIFY(!seen[0].editorOpen);
    QCOMPARE(grid->selectedIndex(), 2);

    // Enter on the grid itself (no editor open) reaches the handler as well.
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(seen.size(), 2);
    // The first Enter moved the selection from column 1 to 2, so the second one is seen in column
    // 2 and moves it to 3.
    QCOMPARE(seen[1].column, 2);
    QCOMPARE(grid->selectedIndex(), 3);
    m_dataSet->post();
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("quantity1"))->asFloat(), 75.0);
}

void TestDataAwareControls::invalidCellTextIsReportedAndEditorStays()
{
    Dialogs::Recorder recorder;
    auto *grid = new DBGrid(m_window.get());
    grid->resize(600, 300);
    grid->setDataSource(m_source.get());
    grid->setColumns({{QStringLiteral("chid")}, {QStringLiteral("quantity1")}});
    open(QStringLiteral("xsdzb"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    grid->setFocus();
    int handled = 0;
    // Adds 1 for each Enter that reaches the handler, and 0 for other keys.
    connect(grid, &DBGrid::keyPressed, this, [&](QKeyEvent *event) { handled += event->key() == Qt::Key_Return; });

    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClicks(grid, QStringLiteral("a"));
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != grid);
    QTest::keyClick(editor, Qt::Key_Return);

    QCOMPARE(recorder.shown().size(), 1);
    QCOMPARE(recorder.shown().at(0).kind, Dialogs::Kind::ErrorReport);
    // In Chinese, naming the column by its caption.
    QCOMPARE(recorder.shown().at(0).text, QStringLiteral("数量：“a”不是有效的数字"));
    // A refused value must hold the Enter back from the window, or its rule would move on with the
    // old quantity. The editor stays open for correction and the field keeps its 3.
    QCOMPARE(handled, 0);
    QVERIFY(grid->editorMode());
    QCOMPARE(m_dataSet->fieldByName(QStringLiteral("quantity1"))->asFloat(), 3.0);
}

void TestDataAwareControls::fullEditRefusesMoreAndSaysSo()
{
    auto *edit = new DBEdit(m_window.get());
    edit->setDataSource(m_source.get());
    edit->setDataField(QStringLiteral("username"));
    open(QStringLiteral("operators"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    edit->setFocus();
    // Typing replaces the selected "admin", so the count starts at zero.
    edit->selectAll();
    // Sends two more than the field holds, so 50 stay and 2 are refused. The text is passed in a
    // key event of its own because keyClicks() cannot send characters outside Latin-1.
    for (int i = 0; i < 52; ++i)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QStringLiteral("长"), Qt::NoModifier);
    QCOMPARE(edit->text(), QString(50, u'长')); // the field stores 50
    QCOMPARE(QToolTip::text(), QStringLiteral("最多可输入50个字符"));
}

void TestDataAwareControls::readOnlyGridOpensNoEditor()
{
    auto *grid = new DBGrid(m_window.get());
    grid->setDataSource(m_source.get());
    grid->setReadOnly(true);
    open(QStringLiteral("xsdzb"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 3));
    // Typing and F2 are two ways to open an editor in place, and both must fail without putting
    // the record into edit state.
    QTest::keyClicks(grid, QStringLiteral("7"));
    QTest::keyClick(grid, Qt::Key_F2);
    QVERIFY(!grid->editorMode());
    QCOMPARE(m_dataSet->state(), DataSetState::Browse);
    // No column was declared read-only here, so the answer comes from the grid's own setting and
    // changes back with it.
    QVERIFY(grid->columnReadOnly(2));
    grid->setReadOnly(false);
    QVERIFY(!grid->columnReadOnly(2));
}

void TestDataAwareControls::customCellPainterDrawsCells()
{
    auto *grid = new DBGrid(m_window.get());
    grid->resize(600, 300);
    grid->setDataSource(m_source.get());
    grid->setColumns({{QStringLiteral("chid")}, {QStringLiteral("chname")}});
    open(QStringLiteral("xsdzb"));
    QSet<QString> values;
    // Odd record numbers on one colour, even ones on another, like the list window.
    grid->setDrawColumnCell([&](QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                const QVariant &value) {
        values.insert(value.toString());
        QStyleOptionViewItem opt = option;
        // Row 0 is record 1, and 1 % 2 = 1 picks the first colour; row 1 is record 2, and 2 % 2 =
        // 0 picks the second.
        opt.backgroundBrush = (index.row() + 1) % 2 ? QColor(251, 251, 227) : QColor(226, 228, 191);
        // Takes the selection mark off, since the highlight would otherwise cover the row's
        // colour.
        opt.state &= ~QStyle::State_Selected;
        grid->defaultDrawColumnCell(painter, opt, index);
    });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Grabbing paints the viewport at once, so the painter has run for the visible cells before
    // the values are checked.
    const QImage image = grid->viewport()->grab().toImage();

    QVERIFY(values.contains(QStringLiteral("c1")) && values.contains(QStringLiteral("牛奶")));
    const QRect first = grid->visualRect(grid->model()->index(0, 1));
    const QRect second = grid->visualRect(grid->model()->index(1, 1));
    // Cell rectangles are in logical pixels and the image in device pixels: at a ratio of 2, the
    // point (100, 5) is found at (200, 10).
    const qreal dpr = image.devicePixelRatio();
    // Looks 3 pixels in from the cell's top right corner, where the short text does not reach and
    // the background shows.
    QCOMPARE(image.pixelColor((first.topRight() + QPoint(-3, 3)) * dpr), QColor(251, 251, 227));
    QCOMPARE(image.pixelColor((second.topRight() + QPoint(-3, 3)) * dpr), QColor(226, 228, 191));
}

// ---------------------------------------------------------------- DBNavigator

void TestDataAwareControls::navigatorMovesAndFollowsEnds()
{
    auto *navigator = new DBNavigator(m_window.get());
    navigator->setDataSource(m_source.get());
    // Gives one digit per button in the order First, Prior, Next, Last, so "0011" means that one
    // can go forward but not back.
    auto enabled = [&] {
        QString flags;
        for (auto b : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last})
            flags += navigator->button(b)->isEnabled() ? u'1' : u'0';
        return flags;
    };
    QCOMPARE(enabled(), QStringLiteral("0000")); // closed
    open(QStringLiteral("operators"));
    m_window->show();
    QCOMPARE(enabled(), QStringLiteral("0011"));

    QTest::mouseClick(navigator->button(DBNavigator::Next), Qt::LeftButton);
    QCOMPARE(m_dataSet->recNo(), 2);
    // On the second of three records there is something on both sides, so all four buttons are on.
    QCOMPARE(enabled(), QStringLiteral("1111"));
    QTest::mouseClick(navigator->button(DBNavigator::Last), Qt::LeftButton);
    QCOMPARE(m_dataSet->recNo(), 3);
    QCOMPARE(enabled(), QStringLiteral("1100"));
    QTest::mouseClick(navigator->button(DBNavigator::Prior), Qt::LeftButton);
    QCOMPARE(m_dataSet->recNo(), 2);
    QTest::mouseClick(navigator->button(DBNavigator::First), Qt::LeftButton);
    QCOMPARE(m_dataSet->recNo(), 1);
    QCOMPARE(enabled(), QStringLiteral("0011"));
    m_dataSet->last(); // moved by someone else
    // The buttons must follow the data set itself and not just their own clicks.
    QCOMPARE(enabled(), QStringLiteral("1100"));

    m_dataSet->close();
    open(QStringLiteral("empty"));
    // An open data set without a record has nowhere to go, so the buttons look the same as for a
    // closed one.
    QCOMPARE(enabled(), QStringLiteral("0000"));
}

void TestDataAwareControls::navigatorButtonsAreConfigurableAndNamed()
{
    auto *navigator = new DBNavigator(m_window.get());
    // Hidden buttons still exist: button() has to return them, as both the visibility checks and
    // the loop below use them.
    navigator->setVisibleButtons(DBNavigator::First | DBNavigator::Last);
    m_window->show();
    QVERIFY(navigator->button(DBNavigator::First)->isVisible());
    QVERIFY(!navigator->button(DBNavigator::Prior)->isVisible());
    QVERIFY(!navigator->button(DBNavigator::Next)->isVisible());
    QVERIFY(navigator->button(DBNavigator::Last)->isVisible());
    QSet<QString> names;
    for (auto b : {DBNavigator::First, DBNavigator::Prior, DBNavigator::Next, DBNavigator::Last}) {
        QToolButton *button = navigator->button(b);
        QVERIFY(!button->accessibleName().isEmpty());
        // A button without a caption needs its name for screen readers, and the tool tip must give
        // the same one.
        QCOMPARE(button->toolTip(), button->accessibleName());
        names.insert(button->accessibleName());
    }
    // A set drops duplicates, so a size of 4 proves that no two buttons share a name.
    QCOMPARE(names.size(), 4);
}

// Written out because QTEST_MAIN would create a plain QApplication, while these tests run under
// ReportingApplication.
int main(int argc, char **argv)
{
    ReportingApplication app(argc, argv);
    TestDataAwareControls test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dataawarecontrols.moc"
