#pragma once
// A single-line edit bound to one field of the current record of a DataSource.
//
// - Shows the field's text; empty while the dataset is closed, has no record, or the
//   field is unknown to it.
// - Typing (or pasting) while the dataset browses puts it into edit state through
//   DataSource::edit() (automatic edit); when the dataset cannot edit, the text
//   returns to the field's value.
// - The text is written into the field when the edit loses focus, on Enter, and
//   before the dataset posts; text set by the program (setText) counts as typed and
//   is written the same way while the dataset edits or inserts. Esc drops pending text.
// - editMask uses the notation of EditMask ("99-999;1;_"); the field receives the
//   stored form (with or without the literal characters).
// - passwordChar: every character shows as that character (e.g. '*'); the clear text
//   is never painted and cannot be copied.
#include "EditMask.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>

#include "DataLink.h"
#include "DataSource.h"
class Field;
class PasswordCharStyle;

class DBEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
    Q_PROPERTY(QString editMask READ editMask WRITE setEditMask)
    Q_PROPERTY(QChar passwordChar READ passwordChar WRITE setPasswordChar)
    Q_PROPERTY(QColor color READ color WRITE setColor)
public:
    explicit DBEdit(QWidget *parent = nullptr);
    ~DBEdit() override;

    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *source);
    QString dataField() const { return m_fieldName; }
    void setDataField(const QString &fieldName);
    // The bound field of the open dataset, or nullptr.
    Field *field() const;

    QString editMask() const { return m_mask.notation(); }
    // Throws AppError for a malformed mask. Text typed but not yet written is kept.
    void setEditMask(const QString &notation);
    QChar passwordChar() const { return m_passwordChar; }
    // A null QChar shows the text in clear.
    void setPasswordChar(QChar maskCharacter);
    // Background colour of the edit area (palette Base).
    QColor color() const;
    void setColor(const QColor &color);

    // What the text stands for as a field value (the mask's stored form).
    QString value() const;
    // Whether typed or program-set text still waits to be written into the field.
    bool hasPendingText() const { return m_pending; }
    // Writes pending text into the field when the dataset edits or inserts; throws
    // the field's AppError when the text does not fit its type (the text stays
    // pending). The DataSource calls it directly before a post; Enter and leaving
    // the edit call it through the command guard.
    void updateRecord();

signals:
    // After the edit handled a key (for Enter: after the text reached the field).
    void keyPressed(QKeyEvent *event);
    void doubleClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void rebind();
    void showFieldValue();
    bool hasRecord() const;
    void onUserEdit();
    void onTextChanged(const QString &newText);
    void onRecordChanged(int fieldIndex);

    QPointer<DataSource> m_source;
    DataLink m_link{this};
    QString m_fieldName;
    EditMask m_mask;
    QChar m_passwordChar;
    PasswordCharStyle *m_passwordStyle = nullptr;
    bool m_pending = false;
    bool m_showing = false;      // our own setText: not typed text
    bool m_holdingText = false;  // entering edit state: keep the typed text on screen
};
