#include "DBEdit.h"
#include "WindowLook.h"

#include "CommandGuard.h"
#include "DataSource.h"
#include "Error.h"
#include "LengthHint.h"
#include "PasswordCharStyle.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

namespace {
constexpr int kUnlimitedLength = 32767; // QLineEdit's own default
}

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &DBEdit::onTextChanged);
    LengthHint::attach(this); // a full box says why it takes no more
    connect(this, &QLineEdit::textEdited, this, [this] { runCommand(window(), [this] { onUserEdit(); }); });
}

DBEdit::~DBEdit()
{
    // The password style is our child; detach it before the widget goes.
    if (m_passwordStyle)
        setStyle(nullptr);
}

void DBEdit::setDataSource(DataSource *source)
{
    if (m_source == source)
        return;
    m_source = source;
    auto show = [this] { if (!m_holdingText) showFieldValue(); };
    m_link.bind(source, {
        .changed = show,
        .cursorMoved = show,
        .recordChanged = [this](int fieldIndex) { onRecordChanged(fieldIndex); },
        .stateChanged =
            [show](DataSetState state) {
                // Entering edit state keeps what is on screen; every other change
                // (insert, post, cancel, close) shows the record as it now is.
                if (state != DataSetState::Edit)
                    show();
            },
        .writePendingText = [this] { updateRecord(); },
    });
    showFieldValue();
}

void DBEdit::setDataField(const QString &fieldName)
{
    m_fieldName = fieldName;
    showFieldValue();
}

Field *DBEdit::field() const
{
    if (!m_source || m_fieldName.isEmpty())
        return nullptr;
    ClientDataSet *dataSet = m_source->dataSet();
    if (!dataSet || !dataSet->active())
        return nullptr;
    return dataSet->findField(m_fieldName);
}

bool DBEdit::hasRecord() const
{
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    return dataSet && dataSet->active()
        && (dataSet->state() == DataSetState::Insert || !dataSet->isEmpty());
}

void DBEdit::setEditMask(const QString &notation)
{
    const EditMask mask(notation);
    const bool pending = m_pending;
    const QString pendingValue = value();
    m_mask = mask;
    {
        QScopedValueRollback showing(m_showing, true);
        setInputMask(m_mask.qtInputMask());
    }
    if (pending) {
        setText(m_mask.displayText(pendingValue)); // stays pending
    } else {
        showFieldValue();
    }
}

void DBEdit::setPasswordChar(QChar maskCharacter)
{
    m_passwordChar = maskCharacter;
    if (maskCharacter.isNull()) {
        setEchoMode(QLineEdit::Normal);
        if (m_passwordStyle) {
            setStyle(nullptr);
            delete m_passwordStyle;
            m_passwordStyle = nullptr;
        }
        return;
    }
    auto *style = new PasswordCharStyle(maskCharacter, this);
    setStyle(style);
    delete m_passwordStyle;
    m_passwordStyle = style;
    setEchoMode(QLineEdit::Password);
}

QColor DBEdit::color() const
{
    return palette().color(QPalette::Base);
}

void DBEdit::setColor(const QColor &color)
{
    WindowLook::setBaseColor(this, color); // disabled text stays readable on it
}

QString DBEdit::value() const
{
    return m_mask.isEmpty() ? text() : m_mask.storedValue(displayText());
}

void DBEdit::showFieldValue()
{
    QScopedValueRollback showing(m_showing, true);
    Field *f = field();
    const QString fieldText = (f && hasRecord()) ? f->asString() : QString();
    if (m_mask.isEmpty()) {
        const bool sized = f && f->dataType() == FieldType::String && f->size() > 0;
        setMaxLength(sized ? f->size() : kUnlimitedLength);
        setText(fieldText);
    } else {
        setText(m_mask.displayText(fieldText));
        setCursorPosition(0);
    }
    setModified(false);
    m_pending = false;
}

void DBEdit::onTextChanged(const QString &newText)
{
    // A refused keystroke is undone while Qt is still announcing it: ignore the stale text.
    if (m_showing || newText != text())
        return;
    m_pending = true;
    // Text set by the program leaves the cursor at the end of a masked edit, where no
    // more can be typed; continue after the last character it filled instead.
    if (!m_mask.isEmpty() && cursorPosition() >= m_mask.length())
        setCursorPosition(m_mask.typingPosition(displayText()));
}

void DBEdit::onUserEdit()
{
    Field *f = field();
    const DataSetState state = m_source ? m_source->state() : DataSetState::Inactive;
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        return;
    bool editing = false;
    if (f && !f->readOnly() && m_source->enabled()) {
        QScopedValueRollback holding(m_holdingText, true);
        try {
            editing = m_source->edit();
        } catch (...) {
            showFieldValue();
            throw;
        }
    }
    if (!editing)
        showFieldValue(); // the dataset cannot take the text: show the stored value again
}

void DBEdit::onRecordChanged(int fieldIndex)
{
    if (m_holdingText)
        return;
    Field *f = field();
    if (fieldIndex < 0 || !f || f->index() == fieldIndex)
        showFieldValue();
}

void DBEdit::updateRecord()
{
    if (!m_pending)
        return;
    Field *f = field();
    const DataSetState state = m_source ? m_source->state() : DataSetState::Inactive;
    if (!f || (state != DataSetState::Edit && state != DataSetState::Insert))
        return;
    const QString newValue = value();
    m_pending = false;
    try {
        f->setAsString(newValue);
    } catch (...) {
        m_pending = true;
        throw;
    }
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A value the field refuses stays on screen, pending, and the Enter goes no further.
        if (!runCommand(window(), [this] { updateRecord(); }))
            return;
    } else if (key == Qt::Key_Escape && m_pending) {
        showFieldValue();
        event->accept();
        emit keyPressed(event);
        return;
    }
    QLineEdit::keyPressEvent(event);
    emit keyPressed(event);
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    runCommand(window(), [this] { updateRecord(); });
}

void DBEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
