#pragma once
// Building blocks of the fixed-size query dialogs: labels, edits and date pickers at
// given positions of the client area, each edit with its caption label as buddy.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QDateEdit;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace QueryDialogLook {
// A caption label whose right edge stands just left of `control`.
QLabel *captionFor(const QString &text, QWidget *control);
// A label filling the gap between two controls of a row ("-------"), buddy of the right one.
QLabel *between(const QString &text, QWidget *left, QWidget *right);
QLineEdit *edit(QWidget *parent, const QString &objectName, const QRect &geometry);
// Short date form, drop-down calendar, starting at the pickers' first date.
QDateEdit *datePicker(QWidget *parent, const QString &objectName, const QPoint &at);
// The OK (default, Enter) and Cancel (Esc) buttons.
QPushButton *okButton(QDialog *dialog, const QPoint &at);
QPushButton *cancelButton(QDialog *dialog, const QPoint &at);
// Tab goes through the controls in this order.
void tabOrder(const QList<QWidget *> &controls);
} // namespace QueryDialogLook
