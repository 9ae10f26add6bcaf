/*
 * Creates the text buttons of a record editor's bar, sets them in a row and registers them with an
 * EditorState. The bar is the buttons' parent and deletes them; the struct holds plain pointers,
 * so its copies refer to the same buttons.
 */
#include "EditCommandBar.h"
#include "EditorState.h"

QToolButton *addCommandButton(QWidget *bar, const QString &objectName, const QString &caption)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setAutoRaise(true); // flat until the mouse is over it
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

EditCommandBar::EditCommandBar(QWidget *bar)
    : insert(addCommandButton(bar, QStringLiteral("n_insert"), QStringLiteral("增加"))),
      edit(addCommandButton(bar, QStringLiteral("n_edit"), QStringLiteral("修改"))),
      remove(addCommandButton(bar, QStringLiteral("n_delete"), QStringLiteral("册除"))),
      cancel(addCommandButton(bar, QStringLiteral("n_cancel"), QStringLiteral("放弃"))),
      save(addCommandButton(bar, QStringLiteral("n_save"), QStringLiteral("保存"))),
      refresh(addCommandButton(bar, QStringLiteral("n_refresh"), QStringLiteral("刷新"))),
      exit(addCommandButton(bar, QStringLiteral("n_exit"), QStringLiteral("退出")))
{
}

void EditCommandBar::place(int left, int top, int width, int step, int height) const
{
    int x = left;
    for (QToolButton *button : leftToRight()) {
        // The step runs from left edge to left edge and includes the width: place(8, 9, 60, 64,
        // 22) puts the buttons at x = 8, 72, 136 and so on, with gaps of 4.
        button->setGeometry(x, top, width, height);
        x += step;
    }
}

void EditCommandBar::addTo(EditorState &state) const
{
    // Cancel and Save get false, the others true. Registering does not change a button; that waits
    // for the state's apply() or toggle().
    for (QToolButton *button : {insert, remove, edit, cancel, save, exit, refresh})
        state.addToggledButton(button, button != cancel && button != save);
}
