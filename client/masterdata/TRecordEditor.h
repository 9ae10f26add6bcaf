#pragma once
// The record editor window: an MDI child that edits one shared client dataset through
// data-aware edits, with a bar of command buttons across the top and two states,
// browsing and editing. The customer, salesperson, goods-classification and goods
// editors and the sales invoice window derive from it.
//
// A plain editor (a list above, labelled edits below) is described by data and
// built by describe():
//
//     TFrmywy::TFrmywy(QWidget *owner) : TRecordEditor(owner)
//     {
//         describe({.objectName = "Frmywy", .title = u"业务员档案"_s, .size = {606, 356},
//                   .source = &Tdm::DataSourceywy, .dataSet = &Tdm::ClientDataSetywy,
//                   .columns = {{u"ywyid"_s, u"业务员编号"_s, 150}, ...},
//                   .edits = {{"DBEdit1", "ywyid", u"业务员编号："_s}, ...}});
//         bindMembers(DBGrid1, {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4});
//     }
//
// A window with its own layout (a tree, a page control) declares the same things one
// by one: the edited dataset, the datasets it needs, the toggled
// edits, the navigation control (if any) and the Enter chain.
//
// The state (browsing, or editing a new or a changed record) is held by the window
// (EditorState), never read back from a control. ToggleEditing switches it and flips
// every listed control from its own setting, so each command calls it exactly once
// when it changes the state and never on a path that leaves the state as it was (a
// failed check returns before the toggle). Every button's command runs through the
// command guard: a command that raises is reported and leaves the window as it stood
// at the failure, pending changes included.
//
// The window belongs in a QMdiSubWindow (QMdiArea::addSubWindow); it maximises that
// frame on every activation and, when closed, deactivates the datasets that no other
// open window needs and is destroyed together with the frame. Shown on its own it behaves the same way.
#include "DBGridColumn.h"
#include "EditorState.h"
#include "MdiChild.h"
#include "StoredVersion.h"

#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class ClientDataSet;
class DataSource;
class DBEdit;
class DBGrid;
class EnterChain;
class QAbstractButton;
class QFrame;
class QLabel;
class QMdiSubWindow;
class QToolButton;
class Tdm;

// A plain editor as data: the window, its list and its edits.
struct EditorDescription {
    struct Edit {
        const char *objectName; // DBEdit1, DBEdit2, ...
        const char *field;
        QString caption; // the label's text, ending in "："
    };
    const char *objectName;
    QString title;
    QSize size;
    DataSource *Tdm::*source;
    ClientDataSet *Tdm::*dataSet;
    QList<DBGridColumn> columns; // of the read-only list DBGrid1
    // Toggled, in Enter-chain order, laid out in two columns under the list.
    QList<Edit> edits;
    int panelHeight = 140;
    // FormCreate re-opens the dataset with this command text; empty: it opens the
    // dataset with the command text it has.
    QString commandText;
    // What the operator calls a record ("客户") and its table; the first edit's field
    // is its key. Names the record when someone else changed or deleted it.
    QString recordNoun;
    QString table;
};

class TRecordEditor : public QWidget {
    Q_OBJECT
public:
    ~TRecordEditor() override;

    // The command bar, left to right: "增加", "修改", "册除", "放弃", "保存", "刷新", "退出".
    QToolButton *n_insert = nullptr;
    QToolButton *n_edit = nullptr;
    QToolButton *n_delete = nullptr;
    QToolButton *n_cancel = nullptr;
    QToolButton *n_save = nullptr;
    QToolButton *n_refresh = nullptr;
    QToolButton *n_exit = nullptr;

    QFrame *buttonBar() const { return m_buttonBar; }
    // Editing: a record is open for changes and only Save and Cancel can be used.
    bool isEditing() const { return m_state.isEditing(); }
    // Browse, or whether the record being edited is new (Insert) or a change (Edit).
    EditorState::Mode editorMode() const { return m_state.mode(); }
    ClientDataSet *editedDataSet() const { return m_dataSet; }
    QList<DBEdit *> toggledEdits() const;
    QList<DBEdit *> enterChain() const;

    // The MDI frame that holds the window, or nullptr when it stands alone.
    QMdiSubWindow *mdiFrame() const;
    // Closes the window the way its close box does (frame included).
    void closeWindow();

protected:
    explicit TRecordEditor(QWidget *parent = nullptr);

    // --- declarations, made once by the constructor of the window ---
    // Builds a plain editor from its description: the list, the labelled edits, the
    // layout, every declaration below, then FormCreate.
    void describe(const EditorDescription &description);
    // Hands the built list and edits to the window's named members.
    void bindMembers(DBGrid *&list, const QList<DBEdit **> &edits) const;
    // Opens the edited dataset as the description says.
    void FormCreate();
    void setEditedDataSet(ClientDataSet *dataSet) { m_dataSet = dataSet; }
    // The shared datasets the window needs while it is open (claimed in dm's claims);
    // FormClose makes inactive those that no other open window needs.
    void setClosedDataSets(const QList<ClientDataSet *> &dataSets);
    // Opens every needed dataset that is not open ("刷新" does, before re-reading).
    void openClaimedDataSets();
    // Edits that the two states enable and disable; they start disabled in clInfoBk.
    void setToggledEdits(const QList<DBEdit *> &edits);
    // Disabled while editing (the classification tree of the tree windows).
    void setNavigationControl(QWidget *control) { m_state.setNavigationControl(control); }
    void setEnterChain(const QList<DBEdit *> &edits);
    // A further button of the bar, flipped with the others; its state while browsing.
    QToolButton *addBarButton(const QString &objectName, const QString &caption);
    void addToggledButton(QAbstractButton *button, bool enabledWhileBrowsing);
    // Re-places bar buttons: one row of buttons of the given width at the given x.
    void placeBarButtons(const QList<QToolButton *> &buttons, int width, const QList<int> &xs);
    // A label with its caption, buddy of the edit, so the edit is found by it.
    static QLabel *labelFor(const QString &caption, QWidget *edit, QWidget *parent);
    struct LabelledEdit {
        QString caption;
        DBEdit *edit;
    };
    // The layout of the plain editors: the bar on top, the list filling the middle,
    // and a bottom panel of panelHeight pixels with the labelled edits in two columns,
    // the 1st, 3rd, 5th... on the left and the 2nd, 4th, 6th... on the right.
    void layOutListAndEdits(QWidget *list, const QList<LabelledEdit> &edits, int panelHeight);

    // --- the pattern ---
    // Switches between browsing and editing (a new record while the dataset inserts,
    // a change otherwise) and flips every toggled edit's enabled state and colour,
    // every listed button and the navigation control.
    virtual void ToggleEditing();
    // Sets the browsing state explicitly and every control from it: edits disabled,
    // Insert/Edit/Delete/Refresh/Exit enabled, Save/Cancel disabled, navigation
    // enabled.
    virtual void FormShow();
    virtual void FormActivate();
    // Releases the declared datasets, closing those no other open window needs; a
    // record being edited is not saved.
    virtual void FormClose();
    void focusFirstEdit();

    // Posts the pending record and applies the edited dataset's changes. Returns the
    // number of changes the server refused; when it is not 0 the refused changes stay
    // pending and the current record is open for changes again, so the operator can
    // correct it and save again or cancel.
    int postAndApply(int maxErrors);
    // The error raised by the plain Save when the server refused the change.
    virtual QString refusedSaveMessage(int refusedCount) const;

    // Keeps editing, as a new record (Insert) or a change (Edit), after the window
    // changed what the edited set holds (the stored version taken as the base).
    void setEditingMode(EditorState::Mode mode) { m_state.setEditingMode(mode); }
    // How messages name the edited records (described editors get it from their
    // description).
    void setRecordIdentity(const RecordIdentity &identity) { m_identity = identity; }
    const RecordIdentity &recordIdentity() const { return m_identity; }
    // After a save the server refused: when the record was changed or deleted by
    // someone else meanwhile, says so naming it, offers to show the version stored now
    // and to keep the operator's changes on top of it (the window stays editing, and
    // the next save can go through). Returns false when the refusal had another cause;
    // the window is then as the refusal left it.
    bool resolveSaveConflict();
    // The current record's key as fetched; invalid without records or identity.
    QVariant currentKey() const;
    // After a delete of the record with `key` that the server refused: undoes it, says
    // why (naming the record when someone else changed or deleted it) and fetches the
    // set again, on that record.
    void reportRefusedDelete(const QVariant &key);

protected slots:
    // The plain command forms; windows override what they do differently.
    virtual void n_insertClick();
    virtual void n_editClick();
    virtual void n_deleteClick();
    virtual void n_cancelClick();
    virtual void n_saveClick();
    virtual void n_refreshClick();
    virtual void n_exitClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool hasRecords() const;

    QFrame *m_buttonBar = nullptr;
    ClientDataSet *m_dataSet = nullptr;
    QList<QPointer<DBEdit>> m_toggledEdits;
    EditorState m_state;
    RecordIdentity m_identity;
    QString m_openCommandText;
    bool m_reopenWithCommandText = false;
    DBGrid *m_list = nullptr;
    QList<DBEdit *> m_describedEdits;
    EnterChain *m_enterChain = nullptr;
    MdiChild *m_mdi = nullptr;
    bool m_shownOnce = false;
    friend struct EditCommandBar; // connects the bar to the command slots
};
