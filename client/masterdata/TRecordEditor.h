#pragma once
// The record editor window: an MDI child that edits one shared client dataset through
// data-aware edits, with a bar of command buttons across the top and two states,
// browsing and editing. The customer, salesperson, goods-classification and goods
// editors and the sales invoice window derive from it.
//
// A window of the family declares, in its constructor: the edited dataset, the
// datasets its closing deactivates, the toggled edits, the navigation control (if
// any) and the Enter chain; then it calls its FormCreate. The state lives in the
// controls themselves: ToggleEditing flips every listed control, so each command
// calls it exactly once when it changes the state and never on a path that leaves
// the state as it was (a failed check returns before the toggle).
//
// The window belongs in a QMdiSubWindow (QMdiArea::addSubWindow); it maximises that
// frame on every activation and, when closed, deactivates its datasets and is
// destroyed together with the frame. Shown on its own it behaves the same way.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class ClientDataSet;
class DBEdit;
class EnterChain;
class QAbstractButton;
class QFrame;
class QLabel;
class QMdiSubWindow;
class QToolButton;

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
    bool isEditing() const;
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
    void setEditedDataSet(ClientDataSet *dataSet) { m_dataSet = dataSet; }
    // Deactivated by FormClose.
    void setClosedDataSets(const QList<ClientDataSet *> &dataSets);
    // Edits that the two states enable and disable; they start disabled in clInfoBk.
    void setToggledEdits(const QList<DBEdit *> &edits);
    // Disabled while editing (the classification tree of the tree windows).
    void setNavigationControl(QWidget *control) { m_navigation = control; }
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
    // Flips every toggled edit's enabled state and colour, every listed button and the
    // navigation control.
    virtual void ToggleEditing();
    // Sets the browsing state explicitly: edits disabled, Insert/Edit/Delete/Refresh/
    // Exit enabled, Save/Cancel disabled, navigation enabled.
    virtual void FormShow();
    virtual void FormActivate();
    // Deactivates the declared datasets; a record being edited is not saved.
    virtual void FormClose();
    void focusFirstEdit();

    // Posts the pending record and applies the edited dataset's changes. Returns the
    // number of changes the server refused; when it is not 0 the refused changes stay
    // pending and the current record is open for changes again, so the operator can
    // correct it and save again or cancel.
    int postAndApply(int maxErrors);
    // The error raised by the plain Save when the server refused the change.
    virtual QString refusedSaveMessage(int refusedCount) const;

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
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct ToggledButton {
        QPointer<QAbstractButton> button;
        bool enabledWhileBrowsing;
    };
    void attachToFrame();
    void onFrameStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    bool hasRecords() const;

    QFrame *m_buttonBar = nullptr;
    ClientDataSet *m_dataSet = nullptr;
    QList<QPointer<ClientDataSet>> m_closedDataSets;
    QList<QPointer<DBEdit>> m_toggledEdits;
    QList<ToggledButton> m_toggledButtons;
    QPointer<QWidget> m_navigation;
    EnterChain *m_enterChain = nullptr;
    QPointer<QMdiSubWindow> m_frame;
    bool m_shownOnce = false;
    bool m_closing = false;
};
