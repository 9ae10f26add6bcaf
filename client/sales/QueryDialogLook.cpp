/*
 * Builds query dialogs from widgets placed at absolute positions. A condition dialog calls
 * beginConditions for the heading, box and date pickers, adds its code edits, then passes the same
 * Conditions to endConditions, which needs those edits for the tab order and fills in the two
 * buttons. Each widget is created with a Qt parent that owns it, so the returned pointers are for
 * use, not for deletion.
 */
#include "QueryDialogLook.h"

#include "CommandGuard.h"
#include "DateText.h"
#include "EditorLook.h"
#include "WindowLook.h"

#include <QDateEdit>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace QueryDialogLook {

// The control must have its final geometry first: the label is placed from it once and does not
// follow later moves. For a control at (144, 96) that is 20 high, a label of 60 by 12 goes to (82,
// 100).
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
    // QRect::right() is left + width - 1, hence the ones. Pickers 100 wide at x 144 and 272 give
    // right() = 243, so the label starts at 244 and is 28 wide. Controls that touch or overlap
    // give width 0, not a negative one.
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

// Neither this nor cancelButton connects the click, so what a button does is up to the dialog that
// asked for it.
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
    // Links each control to the one before it, so the links must be made from front to back; a
    // list of none or one sets nothing.
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

namespace {
// Runs a look-up on a double-click of the edit it watches, instead of selecting a word.
class LookUpOnDoubleClick : public QObject {
public:
    // The filter is a child of the edit it watches and goes away with it, so nobody has to keep
    // the pointer.
    LookUpOnDoubleClick(QDialog *dialog, QLineEdit *edit, std::function<void()> lookUp)
        : QObject(edit), m_dialog(dialog), m_lookUp(std::move(lookUp))
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        // Returning true afterwards keeps the double-click from the edit; every other event passes
        // through unchanged.
        runCommand(m_dialog, m_lookUp);
        return true;
    }

private:
    QDialog *m_dialog;
    std::function<void()> m_lookUp;
};
} // namespace

QLineEdit *codeEdit(QDialog *dialog, const QString &objectName, const QString &caption, const QRect &geometry,
                    std::function<void()> lookUp)
{
    QLineEdit *code = edit(dialog, objectName, geometry);
    captionFor(caption, code);
    new LookUpOnDoubleClick(dialog, code, std::move(lookUp));
    return code;
}

Conditions beginConditions(QDialog *dialog, const ConditionsFrame &frame)
{
    dialog->setObjectName(frame.objectName);
    dialog->setWindowTitle(frame.title);
    EditorLook::applyWindowLook(dialog);

    auto *heading = new QLabel(frame.title + QStringLiteral("条件选择"), dialog);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(16);
    heading->setFont(headingFont);
    heading->adjustSize();
    heading->move(frame.headingLeft, 32);

    Conditions conditions;
    conditions.box = new QFrame(dialog);
    conditions.box->setFrameShape(QFrame::Box);
    conditions.box->setFrameShadow(QFrame::Sunken);
    conditions.box->setGeometry(32, 72, 385, frame.boxHeight);

    // The pickers are children of the dialog, not of the box, so their positions count from the
    // dialog's corner.
    conditions.from = datePicker(dialog, QStringLiteral("dp1"), QPoint(144, 96));
    conditions.to = datePicker(dialog, QStringLiteral("dp2"), frame.secondDate);
    captionFor(QStringLiteral("业务日期："), conditions.from);
    between(QStringLiteral("-------"), conditions.from, conditions.to);
    return conditions;
}

void endConditions(QDialog *dialog, Conditions &conditions, const QList<QLineEdit *> &codeEdits,
                   const QString &hint, int hintTop)
{
    // The box is a sibling of the controls it surrounds. At the bottom of the stacking order it
    // can neither cover them nor take their clicks.
    conditions.box->lower();

    auto *hintLabel = new QLabel(hint, dialog);
    hintLabel->adjustSize();
    hintLabel->move(40, hintTop);

    // Everything below the box follows from hintTop: with 200 the buttons stand at 227 and the
    // dialog is 307 high.
    const int buttonsTop = hintTop + 27;
    conditions.ok = okButton(dialog, QPoint(80, buttonsTop));
    conditions.cancel = cancelButton(dialog, QPoint(277, buttonsTop));
    QList<QWidget *> order{conditions.from, conditions.to};
    for (QLineEdit *code : codeEdits)
        order.append(code);
    order << conditions.ok << conditions.cancel;
    tabOrder(order);
    WindowLook::fixAndCentre(dialog, QSize(454, buttonsTop + 80));
}

} // namespace QueryDialogLook
