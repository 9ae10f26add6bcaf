#pragma once
// Building blocks of the fixed-size query dialogs: labels, edits and date pickers at
// given positions of the client area, each edit with its caption label as buddy; and
// the frame the condition dialogs of the summaries share, built in two calls.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QDateEdit;
class QDialog;
class QFrame;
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

// A code edit with its caption; a double-click on it runs `lookUp` (which offers the
// codes to pick from) through the command guard of `dialog`.
QLineEdit *codeEdit(QDialog *dialog, const QString &objectName, const QString &caption, const QRect &geometry,
                    std::function<void()> lookUp);

// A condition dialog of a summary, 454 pixels wide: its title, and the same with
// "条件选择" as the heading over a sunken box 385 pixels wide; in the box's first row
// "业务日期：" with the range's first date at (144, 96) and its second at `secondDate`.
// The code edits go into the box after beginConditions; endConditions puts the hint
// under the box, OK and Cancel under the hint, sets the tab order (dates, edits,
// buttons) and fixes the size.
struct ConditionsFrame {
    QString objectName;
    QString title;
    int headingLeft = 128;
    int boxHeight = 121;
    QPoint secondDate{272, 96};
};
struct Conditions {
    QDateEdit *from = nullptr;
    QDateEdit *to = nullptr;
    QFrame *box = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};
Conditions beginConditions(QDialog *dialog, const ConditionsFrame &frame);
void endConditions(QDialog *dialog, Conditions &conditions, const QList<QLineEdit *> &codeEdits,
                   const QString &hint, int hintTop);
} // namespace QueryDialogLook
