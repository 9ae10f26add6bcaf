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
} // namespace

TFrmuser::TFrmuser(const QString &databaseLocation, QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Window))
{
    setObjectName(QStringLiteral("Frmuser"));
    setWindowTitle(QStringLiteral("操作员设置"));
    setFont(WindowLook::songTi(9));
    WindowLook::setBackground(this, uilook::consoleBackground());
    resize(kClientWidth, kClientHeight);

    buildTopBar();
    DBNavigator1 = new RecordNavigator(m_query, this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->move(8, kTopBarHeight + 6);
    buildRecordArea();

    // Browsing: edits disabled in clInfoBk, "放弃" and "保存" disabled, the rest enabled.
    m_state.setToggledEdits({DBEdit1, DBEdit2});
    m_commands.addTo(m_state);
    m_state.apply();

    connect(&m_query, &OperatorTable::changed, this, &TFrmuser::showCurrentRecord);
    uilook::fixAndCentre(this);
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

    for (QLineEdit *edit : {DBEdit1, DBEdit2}) {
        edit->setEnabled(false);
        WindowLook::setBaseColor(edit, WindowLook::infoBk());
    }
    DBEdit1->setAccessibleName(QStringLiteral("姓名"));
    DBEdit2->setAccessibleName(QStringLiteral("口令"));
    setTabOrder(DBEdit1, DBEdit2);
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

    m_model = new UserTableModel(m_query, this);
    DBGrid1 = new QTableView(GroupBox1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("用户名"));
    DBGrid1->setModel(m_model);
    DBGrid1->setGeometry(GroupBox1->width() - 160 - 24, 24, 160, 120);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(14);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->setEnabled(false);
    WindowLook::setBaseColor(DBGrid1, WindowLook::infoBk());
}

void TFrmuser::FormCreate(const QString &databaseLocation)
{
    m_query.setLocation(databaseLocation);
}

void TFrmuser::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmuser::FormShow()
{
    runCommand(this, [this] { m_query.open(); });
}

void TFrmuser::keyPressEvent(QKeyEvent *event)
{
    // Only "退出" and the close box close this window; Escape does not.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmuser::ToggleEditing(EditorState::Mode editingMode)
{
    m_state.toggle(editingMode);
}

void TFrmuser::n_insertClick()
{
    runCommand(this, [this] {
        m_query.last();
        m_query.append();
        ToggleEditing(EditorState::Mode::Insert);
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

void TFrmuser::n_cancelClick()
{
    ToggleEditing();
    m_query.cancel();
}

void TFrmuser::n_saveClick()
{
    ToggleEditing();
    runCommand(this, [this] {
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

void TFrmuser::writeEditsIntoRecord()
{
    const OperatorTable::State state = m_query.state();
    if (state != OperatorTable::State::Insert && state != OperatorTable::State::Edit)
        return;
    m_query.setUsername(DBEdit1->text());
    m_query.setPassword(DBEdit2->text());
}

void TFrmuser::showCurrentRecord()
{
    const QString username = m_query.username();
    if (DBEdit1->text() != username)
        DBEdit1->setText(username);
    // The stored password is never shown; only what is being typed for a pending row.
    if (DBEdit2->text() != m_query.password())
        DBEdit2->setText(m_query.password());
    const int row = m_query.currentRow();
    if (row >= 0)
        DBGrid1->selectRow(row);
    else
        DBGrid1->clearSelection();
}
