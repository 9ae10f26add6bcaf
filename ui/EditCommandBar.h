#pragma once
// The command bar of a window that edits one record at a time: seven flat tool
// buttons, left to right "增加", "修改", "册除", "放弃", "保存", "刷新", "退出", named
// n_insert ... n_exit. The window places them on its bar, and each runs the window's
// slot of the same name (n_insertClick ... n_exitClick) through the command guard.
//
//     m_commands = EditCommandBar(Panel1);
//     m_commands.connectTo(this);          // through the virtual slots, guarded
//     m_commands.place(8, 9, 60, 64, 22);  // x of the first, y, width, step, height
//     m_commands.addTo(m_state);           // Cancel and Save only while editing
#include "CommandGuard.h"

#include <QList>
#include <QString>
#include <QToolButton>

class EditorState;
class QWidget;

// A flat tool button with a caption on a command bar; its caption is its accessible name.
QToolButton *addCommandButton(QWidget *bar, const QString &objectName, const QString &caption);

struct EditCommandBar {
    QToolButton *insert = nullptr;
    QToolButton *edit = nullptr;
    QToolButton *remove = nullptr;
    QToolButton *cancel = nullptr;
    QToolButton *save = nullptr;
    QToolButton *refresh = nullptr;
    QToolButton *exit = nullptr;

    EditCommandBar() = default;
    explicit EditCommandBar(QWidget *bar);

    QList<QToolButton *> leftToRight() const { return {insert, edit, remove, cancel, save, refresh, exit}; }
    // The buttons side by side, `step` apart.
    void place(int left, int top, int width, int step, int height) const;
    // Hands the buttons to the state, in the order it flips them.
    void addTo(EditorState &state) const;

    template <class Window>
    void connectTo(Window *window) const
    {
        connectCommand(insert, &QToolButton::clicked, window, &Window::n_insertClick);
        connectCommand(edit, &QToolButton::clicked, window, &Window::n_editClick);
        connectCommand(remove, &QToolButton::clicked, window, &Window::n_deleteClick);
        connectCommand(cancel, &QToolButton::clicked, window, &Window::n_cancelClick);
        connectCommand(save, &QToolButton::clicked, window, &Window::n_saveClick);
        connectCommand(refresh, &QToolButton::clicked, window, &Window::n_refreshClick);
        connectCommand(exit, &QToolButton::clicked, window, &Window::n_exitClick);
    }
};
