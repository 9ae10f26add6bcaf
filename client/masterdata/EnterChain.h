#pragma once
// Moves the input focus along a declared list of edits when the operator presses
// Enter (carriage return) in one of them, after the edit has written its text into
// its field. Enter in the last edit of the list does nothing more; other keys are
// left alone.
#include <QList>
#include <QObject>
#include <QPointer>

class DBEdit;

class EnterChain : public QObject {
    Q_OBJECT
public:
    explicit EnterChain(QObject *parent = nullptr);

    // Replaces the chain; the edits stay owned by their window.
    void setEdits(const QList<DBEdit *> &edits);
    QList<DBEdit *> edits() const;
    DBEdit *first() const;

private:
    void onKeyPressed(DBEdit *edit, int key);

    QList<QPointer<DBEdit>> m_edits;
    QList<QMetaObject::Connection> m_links;
};
