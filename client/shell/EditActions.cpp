/*
 * Keeps three actions in step with the focused text box. A focus change is resolved to the text
 * box behind the widget, watch() moves the signal links to that box, and update() works out the
 * enabled states again, as it also does when the selection or the clipboard changes. The triggered
 * actions are forwarded to the same remembered box, so m_box joins all these paths.
 */
#include "EditActions.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The text box a focused widget stands for: itself, or the line edit inside an
// editable combo box or a spin box (which keep the focus themselves).
QWidget *textBoxOf(QWidget *widget)
{
    if (!widget)
        return nullptr;
    if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget)
        || qobject_cast<QPlainTextEdit *>(widget))
        return widget;
    // lineEdit() is null for a combo box that is not editable, which then counts as no text box.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return spin->findChild<QLineEdit *>();
    return nullptr;
}

bool clipboardHasText()
{
    // Empty text counts as no text, so Paste stays disabled when it would insert nothing.
    const QMimeData *data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->text().isEmpty();
}

} // namespace

EditActions::EditActions(QAction *cut, QAction *copy, QAction *paste, QObject *parent)
    : QObject(parent), m_cut(cut), m_copy(copy), m_paste(paste)
{
    connect(m_cut, &QAction::triggered, this, &EditActions::cut);
    connect(m_copy, &QAction::triggered, this, &EditActions::copy);
    connect(m_paste, &QAction::triggered, this, &EditActions::paste);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &EditActions::update);
    // The signal reports later changes only, so a box that already has the focus is picked up
    // here.
    focusChanged(QApplication::focusWidget());
}

void EditActions::focusChanged(QWidget *now)
{
    // Tool buttons take no focus, so clicking one leaves the box in charge.
    QWidget *box = textBoxOf(now);
    if (box != m_box)
        watch(box);
    update();
}

void EditActions::watch(QWidget *box)
{
    // Without this a box that lost the focus would go on calling update(), and each return to it
    // would add another set of links.
    for (const QMetaObject::Connection &link : std::as_const(m_boxLinks))
        disconnect(link);
    m_boxLinks.clear();
    m_box = box;
    if (auto *edit = qobject_cast<QLineEdit *>(box)) {
        m_boxLinks << connect(edit, &QLineEdit::selectionChanged, this, &EditActions::update);
        m_boxLinks << connect(edit, &QLineEdit::textChanged, this, &EditActions::update);
    } else if (auto *text = qobject_cast<QTextEdit *>(box)) {
        m_boxLinks << connect(text, &QTextEdit::selectionChanged, this, &EditActions::update);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(box)) {
        m_boxLinks << connect(plain, &QPlainTextEdit::selectionChanged, this, &EditActions::update);
    }
}

// With no box, or one destroyed meanwhile (the QPointer is then null), both flags stay false and
// all three actions are disabled. A change of the read-only or enabled state is not among the
// watched signals, so it shows at the next update().
void EditActions::update()
{
    bool selection = false;
    bool writable = false;
    if (auto *edit = qobject_cast<QLineEdit *>(m_box.data())) {
        // QLineEdit does not copy masked text, so a selection in a password box must not enable
        // Cut or Copy.
        selection = edit->hasSelectedText() && edit->echoMode() == QLineEdit::Normal;
        writable = !edit->isReadOnly() && edit->isEnabled();
    } else if (auto *text = qobject_cast<QTextEdit *>(m_box.data())) {
        selection = text->textCursor().hasSelection();
        writable = !text->isReadOnly() && text->isEnabled();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box.data())) {
        selection = plain->textCursor().hasSelection();
        writable = !plain->isReadOnly() && plain->isEnabled();
    }
    // A selection in a read-only box enables Copy alone, since Cut and Paste would change the
    // text.
    m_cut->setEnabled(selection && writable);
    m_copy->setEnabled(selection);
    m_paste->setEnabled(writable && clipboardHasText());
}

void EditActions::cut()
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_box.data()))
        edit->cut();
    else if (auto *text = qobject_cast<QTextEdit *>(m_box.data()))
        text->cut();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box.data()))
        plain->cut();
    update();
}

void EditActions::copy()
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_box.data()))
        edit->copy();
    else if (auto *text = qobject_cast<QTextEdit *>(m_box.data()))
        text->copy();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box.data()))
        plain->copy();
    update();
}

void EditActions::paste()
{
    if (auto *edit = qobject_cast<QLineEdit *>(m_box.data()))
        edit->paste();
    else if (auto *text = qobject_cast<QTextEdit *>(m_box.data()))
        text->paste();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_box.data()))
        plain->paste();
    update();
}
