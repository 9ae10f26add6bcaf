// The operator window: its controls, the browsing/editing states that ToggleEditing
// flips, every command with its edge cases, how passwords are stored, and the audit
// right set through its check box.
#include "AuditRequest.h"
#include "Database.h"
#include "Dialogs.h"
#include "Operators.h"
#include "Passwords.h"
#include "TFrmuser.h"
#include "WindowLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {
// Object names in their order from left to right. controlsAsSpecified pairs them with captions by
// index, so both lists must change together. verifyBrowsing and verifyEditing walk the same list
// and split it into the two that work while editing and the five that work while browsing.
const QStringList kButtons{QStringLiteral("n_insert"), QStringLiteral("n_edit"),    QStringLiteral("n_delete"),
                           QStringLiteral("n_cancel"), QStringLiteral("n_save"),    QStringLiteral("n_refresh"),
                           QStringLiteral("n_exit")};

// One row as it stands in user1, read past the window. password1 holds the stored hash, which
// tests compare as text or hand to passwords::verify.
struct StoredOperator {
    QString username;
    QString password1;
    bool canaudit = false;
};
} // namespace

// Each test gets a new folder, database and recorder from init, seeds operators, and then opens
// the window. Results are checked in three places that can differ while a row is pending: the edit
// fields, the grid, and the table as a separate connection reads it. The recorder collects the
// message boxes, so a test that expects none asserts that shown() is empty.
class TestFrmuser : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsAsSpecified();
    void statesAfterCommands_data();
    void statesAfterCommands();
    void toggleEditingFlipsColours();

    void insertOnEmptyTableSavesAndShows();
    void editWithNoRowsStartsNewRow();
    void insertThenCancelChangesNothing();
    void deleteAnswers_data();
    void deleteAnswers();
    void deleteOnEmptyTableShowsDataLayerError();
    void failedPostKeepsRowPending_data();
    void failedPostKeepsRowPending();
    void emptyNameIsRefusedAndKept();
    void closingWhileEditingKeepsPendingRow();
    void refreshRereadsTable();
    void navigatorMovesBetweenOperators();
    void navigatorMoveWhileEditingPostsRow();
    void unopenableDatabaseShowsMessage();

    void passwordStoredAsHash();
    void editNeverShowsStoredPassword();
    void emptyPasswordOnEditKeepsHash();
    void newOperatorWithEmptyPasswordIsRefused();

    void auditRightSavedOrDropped_data();
    void auditRightSavedOrDropped();
    void gridShowsStoredRight();
    void grantedRightLetsOperatorAudit();

private:
    void openWindow(const QString &location = {});
    QToolButton *button(const QString &name) const;
    void click(const QString &name);
    void typeInto(const QString &editName, const QString &text);
    QLineEdit *edit(const QString &name) const;
    QCheckBox *auditBox() const;
    QTableView *grid() const;
    QList<bool> gridRights() const;
    QStringList gridNames() const;
    void seed(const QString &name, const QString &password);
    QList<StoredOperator> stored() const;
    QStringList storedNames() const;
    QList<bool> storedRights() const;
    void setStoredRight(const QString &name, bool on);
    void verifyBrowsing();
    void verifyEditing();

    // A pointer rather than a member object, so init can make a new, empty folder for each test
    // and data row.
    QTemporaryDir *m_dir = nullptr;
    QString m_path;
    // Null until a test calls openWindow; the helpers that look up controls go through it and must
    // not be used before that.
    TFrmuser *m_window = nullptr;
    Dialogs::Recorder *m_recorder = nullptr;
};

void TestFrmuser::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("sale.db"));
    // The returned connection is dropped at once: the call is made for its effect on the file.
    Database::open(m_path); // the schema, with no operator
    // Made before any window, because building a window can itself report an error, as
    // unopenableDatabaseShowsMessage shows.
    m_recorder = new Dialogs::Recorder;
}

void TestFrmuser::cleanup()
{
    // The window goes first and the folder last, since QTemporaryDir removes its folder on
    // destruction while the window works on a database inside it. Pointers still null, when a test
    // ended early, are fine to delete.
    delete m_window;
    m_window = nullptr;
    delete m_recorder;
    m_recorder = nullptr;
    delete m_dir;
    m_dir = nullptr;
}

// An empty location means the test's own database. Operators seeded before this call appear in the
// grid; those seeded later need n_refresh.
void TestFrmuser::openWindow(const QString &location)
{
    m_window = new TFrmuser(location.isEmpty() ? m_path : location);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

QToolButton *TestFrmuser::button(const QString &name) const
{
    return m_window->findChild<QToolButton *>(name);
}

// Clicks a button as a user would, by object name. A failed check in this or another helper marks
// the test as failed but by default returns from the helper only, so the first failure reported is
// the one to look at.
void TestFrmuser::click(const QString &name)
{
    QToolButton *target = button(name);
    QVERIFY2(target, qPrintable(name));
    // A disabled button swallows a click silently, and the test would go on as if the command had
    // run.
    QVERIFY2(target->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
    QTest::mouseClick(target, Qt::LeftButton);
}

QLineEdit *TestFrmuser::edit(const QString &name) const
{
    return m_window->findChild<QLineEdit *>(name);
}

// Replaces the whole text by key events instead of setText, so the field reports an edit by the
// user, as textEdited is not emitted for setText. Characters go out one QChar at a time, so a test
// text should stay within the characters that fit in one.
void TestFrmuser::typeInto(const QString &editName, const QString &text)
{
    QLineEdit *target = edit(editName);
    // Fields are disabled while browsing, so n_insert or n_edit has to come first.
    QVERIFY(target->isEnabled());
    target->selectAll();
    QTest::keyClick(target, Qt::Key_Delete);
    // keyClicks takes Latin-1 only; Chinese arrives as key events carrying their text.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QCheckBox *TestFrmuser::auditBox() const
{
    return m_window->findChild<QCheckBox *>(QStringLiteral("DBCheckBox1"));
}

QTableView *TestFrmuser::grid() const
{
    return m_window->findChild<QTableView *>(QStringLiteral("DBGrid1"));
}

// Reads column 1 as a check state, not as text. Like gridNames it includes a row that is not yet
// saved, so compare it with storedRights to see what is pending.
QList<bool> TestFrmuser::gridRights() const
{
    QList<bool> rights;
    QAbstractItemModel *model = grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rights.append(model->index(row, 1).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked);
    return rights;
}

// Column 0 of every grid row, a pending one included. After n_insert on an empty table this is one
// empty string, while storedNames is still empty.
QStringList TestFrmuser::gridNames() const
{
    QStringList names;
    QAbstractItemModel *model = grid()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    return names;
}

// Works through a separate connection, as another program would, so a window that is already open
// does not notice the new row by itself.
void TestFrmuser::seed(const QString &name, const QString &password)
{
    std::unique_ptr<Database> db = Database::open(m_path);
    operators::addOrReset(*db, name, password);
}

// Opens a new connection each time, so it sees only what has really been written, not what the
// window holds. Rows come sorted by name, and tests rely on that when they use an index: admin,
// then 张三 (U+5F20), 李四 (U+674E) and 王五 (U+738B).
QList<StoredOperator> TestFrmuser::stored() const
{
    std::unique_ptr<Database> db = Database::open(m_path);
    // Must precede prepare: the query below reads password1.
    db->setAccessPolicy(AccessPolicy::Unrestricted);
    auto statement = db->prepare(QStringLiteral("select username, password1, canaudit from user1 order by username"));
    QList<StoredOperator> rows;
    while (statement->next())
        rows.append({statement->value(0).toString(), statement->value(1).toString(), statement->value(2).toBool()});
    return rows;
}

QList<bool> TestFrmuser::storedRights() const
{
    QList<bool> rights;
    for (const StoredOperator &row : stored())
        rights.append(row.canaudit);
    return rights;
}

void TestFrmuser::setStoredRight(const QString &name, bool on)
{
    std::unique_ptr<Database> db = Database::open(m_path);
    // Expects exactly one changed row, so a misspelt name fails here instead of leaving the right
    // as it was and misleading the test later.
    QCOMPARE(db->execute(QStringLiteral("update user1 set canaudit = :c where username = :u"),
                         {{QStringLiteral("c"), on}, {QStringLiteral("u"), name}}),
             1);
}

QStringList TestFrmuser::storedNames() const
{
    QStringList names;
    for (const StoredOperator &row : stored())
        names.append(row.username);
    return names;
}

// Checks how the window looks, not the state of its table. After a failed save the buttons show
// browsing while the row is still pending, so tests that care also check ADOQueryuser1().state().
void TestFrmuser::verifyBrowsing()
{
    for (const QString &name : kButtons) {
        const bool expected = name != QLatin1String("n_cancel") && name != QLatin1String("n_save");
        QVERIFY2(button(name)->isEnabled() == expected, qPrintable(name));
    }
    for (const char *name : {"DBEdit1", "DBEdit2"}) {
        QVERIFY(!edit(QLatin1String(name))->isEnabled());
        QCOMPARE(WindowLook::baseColor(edit(QLatin1String(name))), WindowLook::infoBk());
    }
    QVERIFY(!auditBox()->isEnabled());
    QCOMPARE(WindowLook::baseColor(auditBox()), WindowLook::infoBk());
}

// The exact opposite of verifyBrowsing: cancel and save are the two buttons that work, and the
// fields and the box switch from the info colour to the window colour.
void TestFrmuser::verifyEditing()
{
    for (const QString &name : kButtons) {
        const bool expected = name == QLatin1String("n_cancel") || name == QLatin1String("n_save");
        QVERIFY2(button(name)->isEnabled() == expected, qPrintable(name));
    }
    for (const char *name : {"DBEdit1", "DBEdit2"}) {
        QVERIFY(edit(QLatin1String(name))->isEnabled());
        QCOMPARE(WindowLook::baseColor(edit(QLatin1String(name))), WindowLook::windowColor());
    }
    QVERIFY(auditBox()->isEnabled());
    QCOMPARE(WindowLook::baseColor(auditBox()), WindowLook::windowColor());
}

// Fixes the size, captions, order, focus chain and geometry on an empty table. Focus can only be
// tested while editing, because disabled fields do not take it, so the middle part runs between
// n_insert and n_cancel.
void TestFrmuser::controlsAsSpecified()
{
    openWindow();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("操作员设置"));
    QCOMPARE(m_window->size(), QSize(539, 287));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    QCOMPARE(m_window->palette().color(QPalette::Window), QColor(167, 150, 233));

    const QStringList captions{QStringLiteral("增加"), QStringLiteral("修改"), QStringLiteral("册除"),
                               QStringLiteral("放弃"), QStringLiteral("保存"), QStringLiteral("刷新"),
                               QStringLiteral("退出")};
    // Below any valid position, so the first button may start at x = 0.
    int previousX = -1;
    for (int i = 0; i < kButtons.size(); ++i) {
        QToolButton *b = button(kButtons.at(i));
        QVERIFY2(b, qPrintable(kButtons.at(i)));
        QCOMPARE(b->text(), captions.at(i));
        QCOMPARE(b->size(), QSize(60, 22));
        QVERIFY(b->x() > previousX); // left to right in this order
        previousX = b->x();
    }
    auto *topBar = m_window->findChild<QFrame *>(QStringLiteral("Panel1"));
    QCOMPARE(topBar->geometry(), QRect(0, 0, 539, 41));

    QLineEdit *name = edit(QStringLiteral("DBEdit1"));
    QLineEdit *password = edit(QStringLiteral("DBEdit2"));
    QCOMPARE(name->width(), 97);
    QCOMPARE(password->width(), 97);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The style is asked with the field itself as the widget, so a setting made for this field
    // alone is seen. The answer is a character code, hence the int.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), int('*'));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("姓名："));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label1"))->buddy(), name);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(), QStringLiteral("口令："));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->buddy(), password);
    QCheckBox *right = auditBox();
    QVERIFY(right);
    QCOMPARE(right->text(), QStringLiteral("审核权"));
    // Tab order: the name, the password, then the audit right.
    click(QStringLiteral("n_insert"));
    // Keyboard focus is only given within the active window, so this wait comes before the
    // hasFocus checks.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTRY_VERIFY(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Tab);
    QTRY_VERIFY(password->hasFocus());
    QTest::keyClick(password, Qt::Key_Tab);
    QTRY_VERIFY(right->hasFocus());
    // Drops the pending row, so the grid checks below start from an empty, browsing window again.
    click(QStringLiteral("n_cancel"));

    QTableView *table = grid();
    QCOMPARE(table->size(), QSize(160, 120));
    QVERIFY(!table->isEnabled());
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(WindowLook::baseColor(table), WindowLook::infoBk());
    QCOMPARE(table->model()->columnCount(), 2);
    QCOMPARE(table->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("用户名"));
    QCOMPARE(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("审核权"));
    // Both columns fit in the grid, the right's caption whole, with no scroll bar, after
    // the rows were read again (the header lays its sections out once events have run).
    QHeaderView *header = table->horizontalHeader();
    QTRY_COMPARE(header->sectionSize(0) + header->sectionSize(1), table->viewport()->width());
    // The caption's text width plus 8 pixels of room, so that the last character does not touch
    // the edge of the section.
    QVERIFY2(header->sectionSize(1) >= header->fontMetrics().horizontalAdvance(QStringLiteral("审核权")) + 8,
             qPrintable(QString::number(header->sectionSize(1))));
    QVERIFY(!table->horizontalScrollBar()->isVisible());

    // Nothing in the record area overlaps, and the check box's caption is whole.
    auto *area = m_window->findChild<QFrame *>(QStringLiteral("GroupBox1"));
    // Six controls, so the loops below check each one against the frame and then each of the 15
    // pairs once, with j starting after i.
    const QList<QWidget *> controls{m_window->findChild<QLabel *>(QStringLiteral("Label1")),
                                    m_window->findChild<QLabel *>(QStringLiteral("Label2")), name, password, right, table};
    for (int i = 0; i < controls.size(); ++i) {
        // rect() is in the frame's own coordinates and geometry() in the parent's, so the
        // comparison presumes that the controls are direct children of GroupBox1.
        QVERIFY(area->rect().contains(controls.at(i)->geometry()));
        for (int j = i + 1; j < controls.size(); ++j)
            QVERIFY2(!controls.at(i)->geometry().intersects(controls.at(j)->geometry()),
                     qPrintable(controls.at(i)->objectName() + QLatin1Char('/') + controls.at(j)->objectName()));
    }
    QVERIFY(right->sizeHint().width() <= right->width());

    for (const char *navigatorButton : {"nbFirst", "nbPrior", "nbNext", "nbLast"})
        QVERIFY2(m_window->findChild<QToolButton *>(QLatin1String(navigatorButton)), navigatorButton);
}

// Each row is a list of button names to click in turn and the look expected at the end. The word
// "type" is not a button: statesAfterCommands fills both fields when it meets it.
void TestFrmuser::statesAfterCommands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("editing");
    QTest::newRow("initial") << QStringList{} << false;
    QTest::newRow("增加") << QStringList{"n_insert"} << true;
    QTest::newRow("增加 放弃") << QStringList{"n_insert", "n_cancel"} << false;
    // Typing is needed between the two clicks, because a row without a name or password is refused
    // and would add an error box.
    QTest::newRow("增加 保存") << QStringList{"n_insert", "type", "n_save"} << false;
    QTest::newRow("修改") << QStringList{"n_edit"} << true;
    QTest::newRow("修改 放弃") << QStringList{"n_edit", "n_cancel"} << false;
    QTest::newRow("修改 保存") << QStringList{"n_edit", "n_save"} << false;
    // No answer is set for this row. The end state does not hang on it, as deleteAnswers finds the
    // window browsing after either answer.
    QTest::newRow("册除 No") << QStringList{"n_delete"} << false;
}

// Starts with one seeded operator, so n_edit and n_delete have a current row to work on.
void TestFrmuser::statesAfterCommands()
{
    QFETCH(QStringList, commands);
    QFETCH(bool, editing);
    seed(QStringLiteral("admin"), QStringLiteral("pw"));
    openWindow();
    for (const QString &command : commands) {
        if (command == QLatin1String("type")) {
            typeInto(QStringLiteral("DBEdit1"), QStringLiteral("新人"));
            typeInto(QStringLiteral("DBEdit2"), QStringLiteral("新口令"));
        } else
            click(command);
    }
    // A question is allowed, since n_delete asks one; anything else would mean that a command
    // failed along the way.
    for (const Dialogs::Shown &box : m_recorder->shown())
        QVERIFY2(box.kind == Dialogs::Kind::Question, qPrintable(box.text)); // no error on the way
    if (editing)
        verifyEditing();
    else
        verifyBrowsing();
    QVERIFY(!grid()->isEnabled()); // the grid is never touched
}

// The second round starts from whatever the first one left, so a colour or enabled state that was
// not fully restored shows up there.
void TestFrmuser::toggleEditingFlipsColours()
{
    openWindow();
    // Colours and enabled states flip back and forth, never drift.
    for (int round = 0; round < 2; ++round) {
        click(QStringLiteral("n_insert"));
        verifyEditing();
        click(QStringLiteral("n_cancel"));
        verifyBrowsing();
    }
}

// The first operator in an empty table, followed from the click to the stored row. The grid
// mirrors the typing before anything is saved, and the password field is empty again afterwards.
void TestFrmuser::insertOnEmptyTableSavesAndShows()
{
    openWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QCOMPARE(gridNames(), QStringList{});
    click(QStringLiteral("n_insert"));
    // Retried, as focus may move only after events have run.
    QTRY_VERIFY(edit(QStringLiteral("DBEdit1"))->hasFocus());
    QCOMPARE(gridNames(), QStringList{QString()}); // the new, still empty row
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("张三"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("口令123"));
    QCOMPARE(gridNames(), QStringList{QStringLiteral("张三")});
    click(QStringLiteral("n_save"));

    QVERIFY(m_recorder->shown().isEmpty());
    verifyBrowsing();
    QCOMPARE(storedNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(gridNames(), QStringList{QStringLiteral("张三")});
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("张三"));
    QCOMPARE(edit(QStringLiteral("DBEdit2"))->text(), QString());
}

// With nothing to edit, n_edit must behave like n_insert: the table goes to Insert, not to an edit
// state, and saving adds a row.
void TestFrmuser::editWithNoRowsStartsNewRow()
{
    openWindow();
    click(QStringLiteral("n_edit"));
    verifyEditing();
    QCOMPARE(gridNames(), QStringList{QString()});
    QCOMPARE(m_window->ADOQueryuser1().state(), OperatorTable::State::Insert);
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("李四"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("ls"));
    click(QStringLiteral("n_save"));
    QVERIFY(m_recorder->shown().isEmpty());
    QCOMPARE(storedNames(), QStringList{QStringLiteral("李四")});
}

// Types into a new row and gives it up. The existing operator must be current again, and its hash
// must be the same, which shows that the typed password did not land on that row.
void TestFrmuser::insertThenCancelChangesNothing()
{
    seed(QStringLiteral("admin"), QStringLiteral("pw"));
    const QList<StoredOperator> before = stored();
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("临时"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("x"));
    click(QStringLiteral("n_cancel"));

    verifyBrowsing();
    QCOMPARE(gridNames(), QStringList{QStringLiteral("admin")});
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("admin"));
    QCOMPARE(edit(QStringLiteral("DBEdit2"))->text(), QString());
    QCOMPARE(storedNames(), QStringList{QStringLiteral("admin")});
    QCOMPARE(stored().at(0).password1, before.at(0).password1);
}

void TestFrmuser::deleteAnswers_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("No keeps the table") << false << QStringList{"admin", "张三"};
    QTest::newRow("Yes deletes the current one") << true << QStringList{"张三"};
}

// Two operators, with the cursor on the first in name order, admin. Yes must therefore remove
// admin and keep 张三; No must keep both. Table and grid are compared with the same list, so neither
// may run ahead of the other.
void TestFrmuser::deleteAnswers()
{
    QFETCH(bool, yes);
    QFETCH(QStringList, remaining);
    seed(QStringLiteral("admin"), QStringLiteral("pw"));
    seed(QStringLiteral("张三"), QStringLiteral("pw"));
    openWindow();
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("admin"));

    // The answer has to be set before the click, because the question is asked inside it.
    m_recorder->answer(yes);
    click(QStringLiteral("n_delete"));
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).kind, Dialogs::Kind::Question);
    QCOMPARE(m_recorder->shown().at(0).caption, QStringLiteral("Varnex系统"));
    QCOMPARE(m_recorder->shown().at(0).text, QStringLiteral("请确认是否要删除"));
    QCOMPARE(storedNames(), remaining);
    QCOMPARE(gridNames(), remaining);
    verifyBrowsing();
}

// The question comes even when there is no operator to delete, so two boxes are expected: the
// question at index 0 and, after Yes, the error at index 1.
void TestFrmuser::deleteOnEmptyTableShowsDataLayerError()
{
    openWindow();
    m_recorder->answer(true);
    click(QStringLiteral("n_delete"));
    QCOMPARE(m_recorder->shown().size(), 2);
    QCOMPARE(m_recorder->shown().at(1).kind, Dialogs::Kind::ErrorReport);
    QCOMPARE(m_recorder->shown().at(1).text, QStringLiteral("Cannot perform this operation on an empty dataset"));
    QCOMPARE(storedNames(), QStringList{});
    QCOMPARE(gridNames(), QStringList{});
    verifyBrowsing();
}

void TestFrmuser::failedPostKeepsRowPending_data()
{
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QStringList>("finalNames");
    QTest::newRow("修改 then 保存 retries") << "n_save" << QStringList{"张三", "李四"};
    QTest::newRow("修改 then 放弃 drops") << "n_cancel" << QStringList{"张三"};
}

// Saving a second 张三 fails, and the typed row must survive it. n_edit then takes up that same row,
// and the data row decides how it ends: renamed to 李四 and saved, or dropped. Either way the table
// must be back in Browse.
void TestFrmuser::failedPostKeepsRowPending()
{
    QFETCH(QString, resolution);
    QFETCH(QStringList, finalNames);
    seed(QStringLiteral("张三"), QStringLiteral("pw"));
    // What the database itself answers to a second operator of the same name.
    QString duplicateMessage;
    // Provokes the same error directly and keeps its text, so the test need not spell out the
    // database's wording. An empty message afterwards would mean that the insert did not throw.
    try {
        std::unique_ptr<Database> db = Database::open(m_path);
        db->execute(QStringLiteral("insert into user1 (username, password1) values ('张三', 'x')"));
    } catch (const AppError &error) {
        duplicateMessage = error.message();
    }
    QVERIFY(!duplicateMessage.isEmpty());

    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("张三"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("pw"));
    click(QStringLiteral("n_save"));

    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).kind, Dialogs::Kind::ErrorReport);
    QCOMPARE(m_recorder->shown().at(0).text, duplicateMessage);
    // The buttons say browsing, but the new row is still there, unsaved.
    verifyBrowsing();
    QCOMPARE(m_window->ADOQueryuser1().state(), OperatorTable::State::Insert);
    // Two rows of the same name in the grid but one in the table: the second is the pending one.
    QCOMPARE(gridNames(), (QStringList{QStringLiteral("张三"), QStringLiteral("张三")}));
    QCOMPARE(storedNames(), QStringList{QStringLiteral("张三")});

    click(QStringLiteral("n_edit"));
    verifyEditing();
    // The name typed before the failure is still there, so n_edit resumed the pending row and did
    // not start a new one or return to the stored operator.
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("张三"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("李四"));
    click(resolution);
    QCOMPARE(m_recorder->shown().size(), 1); // no further error
    verifyBrowsing();
    QCOMPARE(m_window->ADOQueryuser1().state(), OperatorTable::State::Browse);
    QCOMPARE(storedNames(), finalNames);
    QCOMPARE(gridNames(), finalNames);
}

// The password is filled in, so the missing name is the only reason for refusal. The row stays in
// Insert and nothing reaches the table.
void TestFrmuser::emptyNameIsRefusedAndKept()
{
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("pw"));
    click(QStringLiteral("n_save"));
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).text, QStringLiteral("Field 'username' must have a value"));
    QCOMPARE(m_window->ADOQueryuser1().state(), OperatorTable::State::Insert);
    QCOMPARE(storedNames(), QStringList{});
}

// Closing neither saves, cancels nor asks; it hides the window with the row still open. Shown
// again, the same window must be in its editing look with the typed values, and n_save must still
// store them.
void TestFrmuser::closingWhileEditingKeepsPendingRow()
{
    seed(QStringLiteral("admin"), QStringLiteral("pw"));
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("王五"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("秘密"));
    QVERIFY(m_window->close()); // the close box
    QVERIFY(!m_window->isVisible());
    QCOMPARE(storedNames(), QStringList{QStringLiteral("admin")});

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    verifyEditing();
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("王五"));
    QCOMPARE(gridNames(), (QStringList{QStringLiteral("admin"), QStringLiteral("王五")}));
    click(QStringLiteral("n_save"));
    QVERIFY(m_recorder->shown().isEmpty());
    QCOMPARE(storedNames(), (QStringList{QStringLiteral("admin"), QStringLiteral("王五")}));
    const QList<StoredOperator> rows = stored();
    // Index 1 is 王五, as admin sorts first. The hash must fit the password typed before the window
    // was closed, so the hidden field kept it as well.
    QVERIFY(passwords::verify(QStringLiteral("秘密"), rows.at(1).password1));
}

// Another connection adds an operator that sorts before the current one. The grid must stay as it
// was until n_refresh; then b moves from row 0 to row 1 and the cursor has to follow the name, not
// the row number.
void TestFrmuser::refreshRereadsTable()
{
    seed(QStringLiteral("b"), QStringLiteral("pw"));
    openWindow();
    seed(QStringLiteral("a"), QStringLiteral("pw")); // another connection, e.g. the command line
    QCOMPARE(gridNames(), QStringList{QStringLiteral("b")});
    click(QStringLiteral("n_refresh"));
    QCOMPARE(gridNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The cursor stays on the operator it was on.
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("b"));
}

// Walks through three operators and checks the name field and the grid's selection after each
// step, then the buttons at both ends.
void TestFrmuser::navigatorMovesBetweenOperators()
{
    for (const char *name : {"a", "b", "c"})
        seed(QLatin1String(name), QStringLiteral("pw"));
    openWindow();
    auto navigator = [this](const char *name) { return m_window->findChild<QToolButton *>(QLatin1String(name)); };
    QLineEdit *name = edit(QStringLiteral("DBEdit1"));
    QCOMPARE(name->text(), QStringLiteral("a"));
    QVERIFY(!navigator("nbFirst")->isEnabled());
    QVERIFY(!navigator("nbPrior")->isEnabled());

    // Starting from a, the steps visit b, c, b and a. Each button is used once, and each step has
    // to move to a different row.
    const QList<std::pair<const char *, QString>> steps{
        {"nbNext", "b"}, {"nbLast", "c"}, {"nbPrior", "b"}, {"nbFirst", "a"}};
    for (const auto &[buttonName, expected] : steps) {
        QTest::mouseClick(navigator(buttonName), Qt::LeftButton);
        QCOMPARE(name->text(), expected);
        // The expected row comes from the letter: "c" gives 'c' - 'a' = 2. This works as long as
        // the seeded names are consecutive single letters starting at a.
        QCOMPARE(grid()->selectionModel()->selectedRows().value(0).row(), int(expected.at(0).unicode() - 'a'));
    }
    QTest::mouseClick(navigator("nbLast"), Qt::LeftButton);
    QVERIFY(!navigator("nbNext")->isEnabled());
    QVERIFY(!navigator("nbLast")->isEnabled());
    QVERIFY(navigator("nbFirst")->isEnabled());
    // Changing an operator is done on the one the navigator shows.
    click(QStringLiteral("n_edit"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("c2"));
    click(QStringLiteral("n_save"));
    // Only the last operator was renamed. A command working on another row than the one shown
    // would have changed a or b instead.
    QCOMPARE(storedNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c2")}));
}

// A move saves the pending row without asking and without n_save. The window then stays in its
// editing look on the operator it moved to, so the next typing renames a to a2 while b keeps what
// was typed for it.
void TestFrmuser::navigatorMoveWhileEditingPostsRow()
{
    seed(QStringLiteral("a"), QStringLiteral("pw"));
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("b"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("pw-b"));
    // Leaving the new row writes it, as leaving any row does.
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("nbFirst")), Qt::LeftButton);
    QCOMPARE(storedNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("a"));
    // The buttons still say editing, and typing changes the operator now shown.
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("a2"));
    click(QStringLiteral("n_save"));
    QVERIFY(m_recorder->shown().isEmpty());
    verifyBrowsing();
    QCOMPARE(storedNames(), (QStringList{QStringLiteral("a2"), QStringLiteral("b")}));
}

// The folder in the path does not exist, so the database file cannot be created there. The window
// still has to open and report one error.
void TestFrmuser::unopenableDatabaseShowsMessage()
{
    openWindow(m_dir->filePath(QStringLiteral("missing-folder/sale.db")));
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).kind, Dialogs::Kind::ErrorReport);
    QVERIFY(!m_recorder->shown().at(0).text.isEmpty());
    // Commands fail with the data layer's message and leave the window browsing.
    m_recorder->clear();
    click(QStringLiteral("n_edit"));
    // The recorder was emptied just before, so this one box comes from n_edit and not from opening
    // the window.
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).text, QStringLiteral("Cannot perform this operation on a closed dataset"));
    verifyBrowsing();
}

// Follows a typed password into the table: it must not appear there as it is or as part of a
// longer text, and the stored value must verify against it and against no other password tried.
void TestFrmuser::passwordStoredAsHash()
{
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("张三"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("明文口令"));
    click(QStringLiteral("n_save"));
    const QList<StoredOperator> rows = stored();
    QCOMPARE(rows.size(), 1);
    QVERIFY(rows.at(0).password1 != QStringLiteral("明文口令"));
    QVERIFY(!rows.at(0).password1.contains(QStringLiteral("明文口令")));
    // The prefix names the hash scheme, so a change to another scheme fails here even if verify
    // still accepted the result.
    QVERIFY(rows.at(0).password1.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(passwords::verify(QStringLiteral("明文口令"), rows.at(0).password1));
    QVERIFY(!passwords::verify(QStringLiteral("别的"), rows.at(0).password1));
    // The grid shows names and rights only: no column and no cell carries the password.
    QAbstractItemModel *model = grid()->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        QVERIFY(!model->headerData(column, Qt::Horizontal).toString().contains(QStringLiteral("口令")));
        // Besides the visible text, the texts for screen readers and tool tips are checked, as
        // either could carry the password unseen.
        for (int role : {int(Qt::DisplayRole), int(Qt::AccessibleTextRole), int(Qt::ToolTipRole)}) {
            const QString cell = model->index(0, column).data(role).toString();
            QVERIFY(!cell.contains(QStringLiteral("明文口令")) && !cell.contains(QStringLiteral("argon2")));
        }
    }
}

// The password field stays empty both while browsing and after n_edit, although a hash is stored.
// An empty field therefore has to mean "unchanged", which emptyPasswordOnEditKeepsHash checks.
void TestFrmuser::editNeverShowsStoredPassword()
{
    seed(QStringLiteral("张三"), QStringLiteral("旧口令"));
    openWindow();
    QCOMPARE(edit(QStringLiteral("DBEdit2"))->text(), QString());
    click(QStringLiteral("n_edit"));
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("张三"));
    QCOMPARE(edit(QStringLiteral("DBEdit2"))->text(), QString());
}

void TestFrmuser::emptyPasswordOnEditKeepsHash()
{
    seed(QStringLiteral("张三"), QStringLiteral("旧口令"));
    const QString before = stored().at(0).password1;
    openWindow();

    click(QStringLiteral("n_edit"));
    click(QStringLiteral("n_save"));
    // Compares the stored text itself instead of verifying a password, so any rewriting of the
    // hash to a different text is noticed, not just a lost password.
    QCOMPARE(stored().at(0).password1, before);

    click(QStringLiteral("n_edit"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("新口令"));
    click(QStringLiteral("n_save"));
    QVERIFY(m_recorder->shown().isEmpty());
    const QString after = stored().at(0).password1;
    QVERIFY(passwords::verify(QStringLiteral("新口令"), after));
    // The old password must stop working; a check of the new one alone would not show that.
    QVERIFY(!passwords::verify(QStringLiteral("旧口令"), after));
}

void TestFrmuser::newOperatorWithEmptyPasswordIsRefused()
{
    // Without a password anyone could log in as the new operator: the row stays
    // pending until one is typed.
    openWindow();
    click(QStringLiteral("n_insert"));
    typeInto(QStringLiteral("DBEdit1"), QStringLiteral("新人"));
    click(QStringLiteral("n_save"));
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(m_recorder->shown().at(0).kind, Dialogs::Kind::ErrorReport);
    QVERIFY2(m_recorder->shown().at(0).text.startsWith(QStringLiteral("操作员的口令不能为空")),
             qPrintable(m_recorder->shown().at(0).text));
    QCOMPARE(m_window->ADOQueryuser1().state(), OperatorTable::State::Insert);
    QCOMPARE(storedNames(), QStringList{});

    // The failed save put the buttons back to browsing, so n_edit is needed to reach the fields
    // again. It resumes the pending row, which still holds the name; only the password has to be
    // typed.
    click(QStringLiteral("n_edit"));
    typeInto(QStringLiteral("DBEdit2"), QStringLiteral("新口令"));
    click(QStringLiteral("n_save"));
    // Still the one box from the first attempt, so the second save went through without an error.
    QCOMPARE(m_recorder->shown().size(), 1);
    QCOMPARE(storedNames(), QStringList{QStringLiteral("新人")});
    QVERIFY(passwords::verify(QStringLiteral("新口令"), stored().at(0).password1));
}

void TestFrmuser::auditRightSavedOrDropped_data()
{
    QTest::addColumn<bool>("storedBefore");       // 李四's right
    QTest::addColumn<QString>("start");           // the command that starts editing
    QTest::addColumn<QString>("resolution");      // the command that ends it
    QTest::addColumn<QList<bool>>("storedAfter"); // 李四's, then the new 王五's
    QTest::addColumn<bool>("shownAfter");         // the box, on the operator then current
    using R = QList<bool>;
    // In each row the box is clicked once, so it flips from what was shown at the start. Here:
    // stored false, shown false, clicked to true, saved, so true is both stored and shown.
    QTest::newRow("修改, ticked, 保存") << false << "n_edit" << "n_save" << R{true} << true;
    QTest::newRow("修改, ticked, 放弃") << false << "n_edit" << "n_cancel" << R{false} << false;
    QTest::newRow("修改, cleared, 保存") << true << "n_edit" << "n_save" << R{false} << false;
    QTest::newRow("修改, cleared, 放弃") << true << "n_edit" << "n_cancel" << R{true} << true;
    QTest::newRow("增加, ticked, 保存") << false << "n_insert" << "n_save" << R{false, true} << true;
    // After cancel the window is back on 李四, so the box shows that operator's false, not the tick
    // given to the dropped row.
    QTest::newRow("增加, ticked, 放弃") << false << "n_insert" << "n_cancel" << R{false} << false;
    // 李四 has the right, the new row starts without it, and one click turns it on, so both are
    // stored as true. If the new row took over the right of 李四, the click would clear it instead.
    QTest::newRow("增加 beside a right, 保存") << true << "n_insert" << "n_save" << R{true, true} << true;
}

// Follows the right through box, grid and table: at the start, after the click while nothing is
// written yet, after the closing command, and once more after a refresh.
void TestFrmuser::auditRightSavedOrDropped()
{
    QFETCH(bool, storedBefore);
    QFETCH(QString, start);
    QFETCH(QString, resolution);
    QFETCH(QList<bool>, storedAfter);
    QFETCH(bool, shownAfter);
    seed(QStringLiteral("李四"), QStringLiteral("pw"));
    setStoredRight(QStringLiteral("李四"), storedBefore);
    // Kept to show at the end that changing the right, or adding another operator, leaves the hash
    // of 李四 alone. Index 0 stays 李四 after the insert, because 王五 sorts later.
    const QString hashBefore = stored().at(0).password1;
    openWindow();
    QCOMPARE(auditBox()->isChecked(), storedBefore);

    click(start);
    const bool inserting = start == QLatin1String("n_insert");
    // A new operator starts without the right, whatever the one shown before had.
    const bool shownAtStart = inserting ? false : storedBefore;
    QCOMPARE(auditBox()->isChecked(), shownAtStart);
    if (inserting) {
        typeInto(QStringLiteral("DBEdit1"), QStringLiteral("王五"));
        typeInto(QStringLiteral("DBEdit2"), QStringLiteral("pw-王五"));
    }
    QTest::mouseClick(auditBox(), Qt::LeftButton);
    QCOMPARE(auditBox()->isChecked(), !shownAtStart);
    QCOMPARE(gridRights().last(), !shownAtStart);          // the pending row shows it at once
    QCOMPARE(storedRights(), QList<bool>{storedBefore});  // nothing written yet
    click(resolution);

    QVERIFY(m_recorder->shown().isEmpty());
    verifyBrowsing();
    QCOMPARE(storedRights(), storedAfter);
    QCOMPARE(stored().at(0).password1, hashBefore);
    QCOMPARE(auditBox()->isChecked(), shownAfter);
    QCOMPARE(gridRights(), storedAfter);
    // What is stored is what the window reads back.
    click(QStringLiteral("n_refresh"));
    QCOMPARE(gridRights(), storedAfter);
}

// Three operators of whom only the middle one has the right, so a box stuck on either value, or on
// the first row, is caught while moving from a to c.
void TestFrmuser::gridShowsStoredRight()
{
    for (const char *name : {"a", "b", "c"})
        seed(QLatin1String(name), QStringLiteral("pw"));
    setStoredRight(QStringLiteral("b"), true);
    openWindow();
    QCOMPARE(gridRights(), (QList<bool>{false, true, false}));
    QVERIFY(!auditBox()->isChecked());
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("nbNext")), Qt::LeftButton);
    QVERIFY(auditBox()->isChecked()); // the box follows the current operator
    QVERIFY(!auditBox()->isEnabled());

    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("nbNext")), Qt::LeftButton);
    QVERIFY(!auditBox()->isChecked());

    // A right changed elsewhere (Brontide --grant-audit) shows after "刷新".
    setStoredRight(QStringLiteral("c"), true);
    // The right was changed behind the window's back, so the grid must still show the old values
    // here; after the refresh the last one turns true.
    QCOMPARE(gridRights(), (QList<bool>{false, true, false}));
    click(QStringLiteral("n_refresh"));
    QCOMPARE(gridRights(), (QList<bool>{false, true, true}));
    // The cursor is still on c after the refresh, so the box has to take over the newly stored
    // right without a further move.
    QVERIFY(auditBox()->isChecked());
}

// Runs the same audit twice, before and after the right is granted in the window. The first must
// be refused and the second succeed, which ties the check box to what the server side really asks
// for.
void TestFrmuser::grantedRightLetsOperatorAudit()
{
    seed(QStringLiteral("张三"), QStringLiteral("pw"));
    seed(QStringLiteral("李四"), QStringLiteral("pw"));
    // Used both to build the select and to name the columns of the Delta, so each old value lines
    // up with its field by position.
    const QStringList fields{QStringLiteral("xsdid"), QStringLiteral("rq"), QStringLiteral("username"),
                             QStringLiteral("shrname"), QStringLiteral("ischeck")};
    {
        std::unique_ptr<Database> db = Database::open(m_path);
        db->execute(QStringLiteral("insert into xsdtb (xsdid, rq, username) values ('FP001', '2025-07-01', '张三')"));
    }
    // The audit request as the server runs it, for FP001 as a client showed it.
    auto audit = [&] {
        // A new connection for each call, so the second audit reads the right as the window has
        // stored it.
        std::unique_ptr<Database> db = Database::open(m_path);
        auto header = db->prepare(QStringLiteral("select ") + fields.join(QStringLiteral(", "))
                                  + QStringLiteral(" from xsdtb where xsdid = 'FP001'"));
        DeltaChange shown;
        if (header->next())
            for (int c = 0; c < fields.size(); ++c)
                shown.oldValues.append(header->value(c));
        // The read is finished and released before audit::run starts working on the same
        // connection.
        header.reset();
        shown.linesListed = true; // shown with no lines
        return audit::run(*db, QStringLiteral("李四"), audit::Action::Audit, Delta{fields, {}, {}, {shown}}, {});
    };
    try {
        audit();
        // Reached only if the audit went through. A refusal jumps to the handler, which also
        // checks the reason, so a refusal on other grounds does not pass for a missing right.
        QFAIL("audited without the right");
    } catch (const audit::Refused &refused) {
        QCOMPARE(refused.message(), QString::fromUtf8(audit::kNoRight));
    }

    openWindow();
    // 李四 sorts after 张三, so the last operator is the one who asks for the audit. The name is
    // checked next, because granting the right to the wrong row would only show up later as a
    // puzzling refusal.
    QTest::mouseClick(m_window->findChild<QToolButton *>(QStringLiteral("nbLast")), Qt::LeftButton);
    QCOMPARE(edit(QStringLiteral("DBEdit1"))->text(), QStringLiteral("李四"));
    click(QStringLiteral("n_edit"));
    QTest::mouseClick(auditBox(), Qt::LeftButton);
    click(QStringLiteral("n_save"));
    QVERIFY(m_recorder->shown().isEmpty());

    const audit::Outcome outcome = audit();
    QVERIFY(outcome.ischeck);
    // The auditor recorded is the operator who ran the audit, not 张三, who is entered on the record
    // itself.
    QCOMPARE(outcome.shrname.toString(), QStringLiteral("李四"));
}

QTEST_MAIN(TestFrmuser)
#include "tst_frmuser.moc"
