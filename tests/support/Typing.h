#pragma once
// Typing into a window's edit as an operator does: the edit takes the focus, its text
// is selected and replaced key by key (Chinese included); an empty text is a Delete.
#include <QLineEdit>
#include <QString>
#include <QTest>

inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
