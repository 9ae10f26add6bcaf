/*
 * Links a list of edits so that Enter in one moves the focus to the next. setEdits connects each
 * edit's keyPressed signal, and onKeyPressed looks up the sender's place in the list.
 */
#include "EnterChain.h"

#include "DBEdit.h"

#include <QKeyEvent>

EnterChain::EnterChain(QObject *parent)
    : QObject(parent)
{
}

void EnterChain::setEdits(const QList<DBEdit *> &edits)
{
    // Old links go first; otherwise an edit kept in the new chain would react twice to one key.
    for (const QMetaObject::Connection &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_edits.clear();
    for (DBEdit *edit : edits) {
        m_edits.append(edit);
        m_links.append(connect(edit, &DBEdit::keyPressed, this,
                               [this, edit](QKeyEvent *event) { onKeyPressed(edit, event->key()); }));
    }
}

QList<DBEdit *> EnterChain::edits() const
{
    QList<DBEdit *> list;
    for (const QPointer<DBEdit> &edit : m_edits)
        list.append(edit.data());
    return list;
}

DBEdit *EnterChain::first() const
{
    return m_edits.isEmpty() ? nullptr : m_edits.first().data();
}

void EnterChain::onKeyPressed(DBEdit *edit, int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    const qsizetype at = m_edits.indexOf(edit);
    if (at < 0 || at + 1 >= m_edits.size())
        return; // the last edit of the chain has no Enter handling
    // An edit destroyed since setEdits leaves a null entry, and the focus then stays put.
    if (DBEdit *next = m_edits.at(at + 1))
        next->setFocus(Qt::TabFocusReason);
}
