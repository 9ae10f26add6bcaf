/*
 * Moves a record editor's edits, buttons and navigation control between browsing and editing.
 * setMode() derives each setting from the mode, while toggle() inverts what each control has, so
 * apply() must run first if the two are to agree. Controls are held by QPointer and not owned;
 * those deleted meanwhile are skipped.
 */
#include "EditorState.h"

#include "WindowLook.h"

#include <QAbstractButton>

namespace {

// The widget's own setting, not what a disabled parent makes of it.
bool ownEnabled(const QWidget *widget)
{
    // isEnabled() is also false under a disabled parent. Flipping by it would call
    // setEnabled(true) on a control already set enabled, and nothing would change.
    return !widget->testAttribute(Qt::WA_ForceDisabled);
}

void flipEnabled(QWidget *widget)
{
    widget->setEnabled(!ownEnabled(widget));
}

} // namespace

void EditorState::setToggledEdits(const QList<QWidget *> &edits)
{
    m_edits.clear();
    for (QWidget *edit : edits)
        m_edits.append(edit);
}

void EditorState::addToggledButton(QAbstractButton *button, bool enabledWhileBrowsing)
{
    // Duplicates are kept: a button added twice would be flipped twice by toggle() and end where
    // it began.
    m_buttons.append(ToggledButton{button, enabledWhileBrowsing});
}

QList<QWidget *> EditorState::toggledEdits() const
{
    QList<QWidget *> edits;
    // A deleted edit stays in the result as a null pointer, so callers must check.
    for (const QPointer<QWidget> &edit : m_edits)
        edits.append(edit.data());
    return edits;
}

void EditorState::setMode(Mode mode)
{
    m_mode = mode;
    const bool editing = isEditing();
    for (const QPointer<QWidget> &edit : std::as_const(m_edits)) {
        if (!edit)
            continue;
        edit->setEnabled(editing);
        WindowLook::setBaseColor(edit, editing ? WindowLook::windowColor() : WindowLook::infoBk());
    }
    // Works as an exclusive or: while editing, a button registered with false is enabled (false !=
    // true) and one registered with true is disabled.
    for (const ToggledButton &entry : std::as_const(m_buttons))
        if (entry.button)
            entry.button->setEnabled(entry.enabledWhileBrowsing != editing);
    if (m_navigation)
        m_navigation->setEnabled(!editing);
}

void EditorState::toggle(Mode editingMode)
{
    // Browse passed while browsing becomes Edit; otherwise the controls would flip while the mode
    // stood still.
    m_mode = isEditing() ? Mode::Browse : (editingMode == Mode::Browse ? Mode::Edit : editingMode);
    for (const QPointer<QWidget> &edit : std::as_const(m_edits))
        if (edit)
            flipEnabled(edit);
    // Each edit goes by its own current colour.
    for (const QPointer<QWidget> &edit : std::as_const(m_edits))
        if (edit)
            WindowLook::setBaseColor(edit, WindowLook::baseColor(edit) == WindowLook::infoBk()
                                               ? WindowLook::windowColor()
                                               : WindowLook::infoBk());
    for (const ToggledButton &entry : std::as_const(m_buttons))
        if (entry.button)
            flipEnabled(entry.button);
    if (m_navigation)
        flipEnabled(m_navigation);
}

void EditorState::setEditingMode(Mode mode)
{
    // Ignored while browsing, and Browse is refused, because either would change isEditing()
    // without moving the controls.
    if (isEditing() && mode != Mode::Browse)
        m_mode = mode;
}
