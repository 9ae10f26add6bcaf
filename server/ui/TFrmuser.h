#pragma once
// The operator maintenance window "操作员设置": browse, add, change and delete the
// operators of user1 and set their audit right, writing each change at once through
// a database connection of its own. Created hidden once at start-up and shown modally by the console, so its
// state (even a pending row) survives between showings.
#include <QDialog>

#include "EditCommandBar.h"
#include "EditorState.h"
#include "OperatorTable.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class RecordNavigator;
class UserTableModel;

class TFrmuser : public QDialog {
    Q_OBJECT
public:
    // databaseLocation: the sales database the window works on.
    explicit TFrmuser(const QString &databaseLocation, QWidget *parent = nullptr);
    ~TFrmuser() override;

    OperatorTable &ADOQueryuser1() { return m_query; }

public slots:
    void n_insertClick();
    void n_editClick();
    void n_deleteClick();
    void n_cancelClick();
    void n_saveClick();
    void n_refreshClick();
    void n_exitClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate(const QString &databaseLocation);
    void FormShow();
    // Flips browsing and editing: the edits' and the check box's enabled state and colour, and every
    // command button, each from its own setting. The state itself is held in m_state.
    void ToggleEditing(EditorState::Mode editingMode = EditorState::Mode::Edit);
    void buildTopBar();
    void buildRecordArea();
    void showCurrentRecord();
    void writeEditsIntoRecord();

    OperatorTable m_query;
    EditorState m_state;
    UserTableModel *m_model = nullptr;

    QFrame *Panel1 = nullptr;
    EditCommandBar m_commands;
    RecordNavigator *DBNavigator1 = nullptr;
    QFrame *GroupBox1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *DBEdit1 = nullptr;
    QLineEdit *DBEdit2 = nullptr;
    QCheckBox *DBCheckBox1 = nullptr;
    QTableView *DBGrid1 = nullptr;
};
