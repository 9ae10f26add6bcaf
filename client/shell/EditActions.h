#pragma once
// Drives the main window's Cut, Copy and Paste actions: they act on the text box that
// has the keyboard focus (line edit, editable combo box, spin box, text edit) and are
// enabled only when they have something to act on: a selection to cut or copy, text
// on the clipboard to paste into a box that accepts input.
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

class EditActions : public QObject {
    Q_OBJECT
public:
    EditActions(QAction *cut, QAction *copy, QAction *paste, QObject *parent = nullptr);

    void cut();
    void copy();
    void paste();
    // Re-reads the focused box and the clipboard and enables the actions accordingly.
    void update();

private:
    void focusChanged(QWidget *now);
    void watch(QWidget *box);

    QAction *m_cut;
    QAction *m_copy;
    QAction *m_paste;
    QPointer<QWidget> m_box; // the text box that has the focus, or null
    QList<QMetaObject::Connection> m_boxLinks;
};
