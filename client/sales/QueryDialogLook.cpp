#include "QueryDialogLook.h"

#include "DateText.h"

#include <QDateEdit>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace QueryDialogLook {

QLabel *captionFor(const QString &text, QWidget *control)
{
    auto *label = new QLabel(text, control->parentWidget());
    label->setBuddy(control);
    label->adjustSize();
    const QRect at = control->geometry();
    label->move(at.left() - label->width() - 2, at.top() + (at.height() - label->height()) / 2);
    return label;
}

QLabel *between(const QString &text, QWidget *left, QWidget *right)
{
    auto *label = new QLabel(text, right->parentWidget());
    label->setBuddy(right);
    label->setAlignment(Qt::AlignCenter);
    const QRect from = left->geometry();
    const QRect to = right->geometry();
    label->setGeometry(from.right() + 1, to.top(), std::max(0, to.left() - from.right() - 1), to.height());
    return label;
}

QLineEdit *edit(QWidget *parent, const QString &objectName, const QRect &geometry)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setGeometry(geometry);
    return edit;
}

QDateEdit *datePicker(QWidget *parent, const QString &objectName, const QPoint &at)
{
    auto *picker = new QDateEdit(DateText::pickerStart(), parent);
    picker->setObjectName(objectName);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    picker->setCalendarPopup(true);
    picker->setGeometry(QRect(at, QSize(100, 20)));
    return picker;
}

namespace {
QPushButton *button(QDialog *dialog, const QString &objectName, const QString &caption, const QPoint &at)
{
    auto *button = new QPushButton(caption, dialog);
    button->setObjectName(objectName);
    button->setGeometry(QRect(at, QSize(75, 25)));
    return button;
}
} // namespace

QPushButton *okButton(QDialog *dialog, const QPoint &at)
{
    QPushButton *ok = button(dialog, QStringLiteral("BitBtn1"), QStringLiteral("OK"), at);
    ok->setDefault(true);
    return ok;
}

QPushButton *cancelButton(QDialog *dialog, const QPoint &at)
{
    // QDialog answers Esc with reject() on its own.
    return button(dialog, QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), at);
}

void tabOrder(const QList<QWidget *> &controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace QueryDialogLook
