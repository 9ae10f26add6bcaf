#pragma once
// The two states of a record editor window, held here and nowhere else: browsing, or
// editing a record (the window's own mode says whether it is a new record or a
// change). The window declares its toggled controls once; apply() sets every one of
// them from the state, toggle() switches the state and flips each control from its
// own setting, as the editors always have. Nothing reads the state back from a
// widget. QtWidgets only, so the server's operator window uses it too.
//
//     m_state.setToggledEdits({DBEdit1, DBEdit2});
//     for (QToolButton *b : {n_insert, n_delete, n_edit, n_cancel, n_save, n_exit, n_refresh})
//         m_state.addToggledButton(b, b != n_cancel && b != n_save);
//     m_state.apply();                          // browsing, every control set
//     ...
//     m_state.toggle(EditorState::Mode::Insert); // into editing a new record
//     m_state.toggle();                          // back to browsing
#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

class EditorState {
public:
    enum class Mode { Browse, Insert, Edit };

    // Edits that only editing enables; they are painted clInfoBk while browsing and
    // clWindow while editing.
    void setToggledEdits(const QList<QWidget *> &edits);
    // A button flipped with the others, in the order of the calls.
    void addToggledButton(QAbstractButton *button, bool enabledWhileBrowsing);
    // Disabled while editing (a classification tree); none by default.
    void setNavigationControl(QWidget *control) { m_navigation = control; }

    Mode mode() const { return m_mode; }
    bool isEditing() const { return m_mode != Mode::Browse; }
    // Sets the mode and every control from it: edits, buttons, navigation. The edits'
    // colours are set too.
    void setMode(Mode mode);
    void apply() { setMode(m_mode); }
    // Switches browsing <-> editing (into `editingMode` when it starts editing) and
    // flips each toggled control from its own setting: enabled state, colour.
    void toggle(Mode editingMode = Mode::Edit);
    // Records whether the record being edited is new or a change, without touching a
    // control (the dataset can turn a refused new record into a change).
    void setEditingMode(Mode mode);

    QList<QWidget *> toggledEdits() const;

private:
    struct ToggledButton {
        QPointer<QAbstractButton> button;
        bool enabledWhileBrowsing;
    };
    QList<QPointer<QWidget>> m_edits;
    QList<ToggledButton> m_buttons;
    QPointer<QWidget> m_navigation;
    Mode m_mode = Mode::Browse;
};
