/*
 * Connects three parties: the edits, the table object m_query that holds the current and pending
 * row, and m_state, which decides what is enabled. Typing goes into m_query, and its changed
 * signal brings the row back through showCurrentRecord() and resets the grid's model. The command
 * buttons call the n_ slots, which flip m_state and act on m_query. m_state and m_query do not
 * follow each other by themselves, so each slot has to keep them matched. Commands that can fail
 * run inside runCommand().
 */
#include "TFrmuser.h"
#include "SharedTexts.h"

#include "Dialogs.h"
#include "PasswordCharStyle.h"
#include "RecordNavigator.h"
#include "CommandGuard.h"
#include "EditCommandBar.h"
#include "UiLook.h"
#include "WindowLook.h"
#include "UserTableModel.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace {
constexpr int kClientWidth = 539;
constexpr int kClientHeight = 287;
constexpr int kTopBarHeight = 41;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 22;
constexpr int kEditWidth = 97;
// The row header (14) and the two columns (92 + 48) need 154 of these 160 pixels; the rest leaves
// room for the frame. Widen this along with any column.
constexpr int kGridWidth = 160;
// The grid's columns share its width: the name, and the audit right's check box.
constexpr int kUsernameColumnWidth = 92;
constexpr int kRightColumnWidth = 48;
} // namespace

TFrmuser::TFrmuser(const QString &databaseLocation, QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Window))
{
    setObjectName(QStringLiteral("Frmuser"));
    setWindowTitle(QStringLiteral("操作员设置"));
    setFont(WindowLook::songTi(9));
    WindowLook::setBackground(this, uilook::consoleBackground());
    resize(kClientWidth, kClientHeight);

    // The order is fixed: the top bar fills m_commands and the record area creates the edits, and
    // both are handed to m_state below.
    buildTopBar();
    DBNavigator1 = new RecordNavigator(m_query, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->move(8, kTopBarHeight + 6);
    buildRecordArea();

    // Browsing: edits disabled in clInfoBk, "放弃" and "保存" disabled, the rest enabled.
    m_state.setToggledEdits({DBEdit1, DBEdit2, DBCheckBox1});
    m_commands.addTo(m_state);
    m_state.apply();

    // Connected after the model, which subscribed to the same signal in buildRecordArea(). Slots
    // run in the order of connection, so the grid is reset first and showCurrentRecord() then
    // selects the row. The other way round, the reset would drop the selection again.
    connect(&m_query, &OperatorTable::changed, this, &TFrmuser::showCurrentRecord);
    uilook::fixAndCentre(this);
    // Last, so that everything listening to the table is in place before it gets its location.
    FormCreate(databaseLocation);
}

TFrmuser::~TFrmuser() = default;

void TFrmuser::buildTopBar()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(0, 0, kClientWidth, kTopBarHeight);
    WindowLook::setBackground(Panel1, uilook::consoleBackground());

    // The member was default-constructed before Panel1 existed, so the working bar is assigned
    // here; connecting and placing must follow the assignment.
    m_commands = EditCommandBar(Panel1);
    m_commands.connectTo(this);
    m_commands.place(8, (kTopBarHeight - kButtonHeight) / 2, kButtonWidth, kButtonWidth + 4, kButtonHeight);
}

void TFrmuser::buildRecordArea()
{
    GroupBox1 = new QFrame(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    GroupBox1->setGeometry(8, 80, kClientWidth - 16, kClientHeight - 88);

    Label1 = new QLabel(QStringLiteral("姓名："), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 40, 48, 21);
    DBEdit1 = new QLineEdit(GroupBox1);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setGeometry(72, 40, kEditWidth, 21);
    Label1->setBuddy(DBEdit1);

    Label2 = new QLabel(QStringLiteral("口令："), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 80, 48, 21);
    DBEdit2 = new QLineEdit(GroupBox1);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setGeometry(72, 80, kEditWidth, 21);
    DBEdit2->setEchoMode(QLineEdit::Password);
    // Every character shows as "*". The window owns the style, so it outlives the edit.
    DBEdit2->setStyle(new PasswordCharStyle(QLatin1Char('*'), this));
    Label2->setBuddy(DBEdit2);

    // The audit right (canaudit): the grid shows it but cannot be clicked, so it is set here.
    DBCheckBox1 = new QCheckBox(QStringLiteral("审核权"), GroupBox1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setGeometry(72, 120, kEditWidth, 21);

    // The same disabled look that browsing uses; m_state takes these three over once the
    // constructor registers them.
    for (QWidget *edit : std::initializer_list<QWidget *>{DBEdit1, DBEdit2, DBCheckBox1}) {
        edit->setEnabled(false);
        WindowLook::setBaseColor(edit, WindowLook::infoBk());
    }
    DBEdit1->setAccessibleName(QStringLiteral("姓名"));
    DBEdit2->setAccessibleName(QStringLiteral("口令"));
    DBCheckBox1->setAccessibleName(QStringLiteral("审核权"));
    setTabOrder(DBEdit1, DBEdit2);
    setTabOrder(DBEdit2, DBCheckBox1);
    // Like any data-aware edit, typing starts changing the row if nothing is pending.
    connect(DBEdit1, &QLineEdit::textEdited, this, [this](const QString &text) {
        runCommand(this, [&] {
            m_query.edit();
            m_query.setUsername(text);
        });
    });
    connect(DBEdit2, &QLineEdit::textEdited, this, [this](const QString &text) {
        runCommand(this, [&] {
            m_query.edit();
            m_query.setPassword(text);
        });
    });
    // clicked, not toggled: showing a row sets the box without starting a change.
    connect(DBCheckBox1, &QCheckBox::clicked, this, [this](bool checked) {
        runCommand(this, [&] {
            m_query.edit();
            m_query.setCanAudit(checked);
        });
    });

    m_model = new UserTableModel(m_query, this);
    DBGrid1 = new QTableView(GroupBox1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("用户名"));
    DBGrid1->setModel(m_model);
    // The group box is 539 - 16 = 523 wide, so the grid starts at 523 - 160 - 24 = 339 and keeps
    // 24 pixels free on its right.
    DBGrid1->setGeometry(GroupBox1->width() - kGridWidth - 24, 24, kGridWidth, 120);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    // Just wide enough for the marker that the model's vertical header shows at the current row.
    DBGrid1->verticalHeader()->setFixedWidth(14);
    // The model resets on every change, and a reset forgets the sections' sizes: the
    // name's width is set again each time, the right's column takes the rest.
    DBGrid1->horizontalHeader()->setDefaultSectionSize(kRightColumnWidth);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    auto sizeColumns = [this] {
        DBGrid1->horizontalHeader()->resizeSection(UserTableModel::UsernameColumn, kUsernameColumnWidth);
    };
    // Connected after setModel(), so the view has dealt with the reset before the width is set
    // again.
    connect(m_model, &QAbstractItemModel::modelReset, this, sizeColumns);
    sizeColumns();
    // Disabled for good: the current row is changed through m_query, and the grid only displays
    // it.
    DBGrid1->setEnabled(false);
    WindowLook::setBaseColor(DBGrid1, WindowLook::infoBk());
}

// Only stores where the database is. Opening waits for FormShow(), so creating the hidden window
// at start-up does not open the table.
void TFrmuser::FormCreate(const QString &databaseLocation)
{
    m_query.setLocation(databaseLocation);
}

void TFrmuser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at every showing, not just the first, so open() is also called when the table is open
// already. If it fails, the window still appears.
void TFrmuser::FormShow()
{
    runCommand(this, [this] { m_query.open(); });
}

void TFrmuser::keyPressEvent(QKeyEvent *event)
{
    // Only "退出" and the close box close this window; Escape does not.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Escape, so the key must not reach it.
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

// A flip, not a setter: two calls in a row cancel out. Callers must know which state they are in.
void TFrmuser::ToggleEditing(EditorState::Mode editingMode)
{
    m_state.toggle(editingMode);
}

// Starts a new row at the end of the table. The steps stop at the first error, so if last() or
// append() fails, the buttons stay in browsing mode and match the table.
void TFrmuser::n_insertClick()
{
    runCommand(this, [this] {
        m_query.last();
        m_query.append();
        ToggleEditing(EditorState::Mode::Insert);
        // Has to follow the toggle, since a disabled edit cannot take the focus.
        DBEdit1->setFocus();
    });
}

void TFrmuser::n_editClick()
{
    ToggleEditing();
    // A closed table cannot be edited: put the buttons back so they match.
    if (!runCommand(this, [this] { m_query.edit(); }))
        ToggleEditing();
}

void TFrmuser::n_deleteClick()
{
    if (!Dialogs::confirm(texts::noticeCaption(), texts::confirmDelete(), this))
        return;
    runCommand(this, [this] { m_query.remove(); });
}

// Relies on its button being enabled only while editing, because the toggle would otherwise switch
// editing on.
void TFrmuser::n_cancelClick()
{
    ToggleEditing();
    m_query.cancel();
}

void TFrmuser::n_saveClick()
{
    ToggleEditing();
    runCommand(this, [this] {
        // Brings the record up to date with the edits before it is posted; if this raises an
        // error, post() is not reached.
        writeEditsIntoRecord();
        m_query.post();
    });
}

void TFrmuser::n_refreshClick()
{
    runCommand(this, [this] { m_query.refresh(); });
}

void TFrmuser::n_exitClick()
{
    close();
}

// Copies all three edits into the pending row. Without a pending insert or edit it returns at
// once, so a row that is merely being browsed is never written to.
void TFrmuser::writeEditsIntoRecord()
{
    const OperatorTable::State state = m_query.state();
    if (state != OperatorTable::State::Insert && state != OperatorTable::State::Edit)
        return;
    m_query.setUsername(DBEdit1->text());
    m_query.setPassword(DBEdit2->text());
    m_query.setCanAudit(DBCheckBox1->isChecked());
}

// Shows the table's current row in the edits and the grid. The texts are compared first because
// setText() moves the cursor to the end: with "abd" corrected to "abcd" in the middle, the record
// already holds the same text, so the cursor stays after the "c". setText() does not emit
// textEdited, so showing a row starts no change.
void TFrmuser::showCurrentRecord()
{
    const QString username = m_query.username();
    if (DBEdit1->text() != username)
        DBEdit1->setText(username);
    // The stored password is never shown; only what is being typed for a pending row.
    if (DBEdit2->text() != m_query.password())
        DBEdit2->setText(m_query.password());
    DBCheckBox1->setChecked(m_query.canAudit());
    // A negative row means there is no current operator, and then nothing may stay highlighted.
    const int row = m_query.currentRow();
    if (row >= 0)
        DBGrid1->selectRow(row);
    else
        DBGrid1->clearSelection();
}
