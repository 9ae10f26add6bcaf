#pragma once
// Edit masks in the notation the windows use, "mask;save;blank", e.g. "99-999;1;_":
//   0 digit required      9 digit optional      # digit or sign optional
//   L letter required     l letter optional     A/a alphanumeric required/optional
//   C/c any character required/optional         \x the character x itself
//   > upper case from here   < lower case from here   <> no case change
//   _ a blank literal     ! accepted and ignored    anything else is a literal
// save: "1" stores the literal characters with the value, "0" leaves them out
// (default 1); blank: the character shown in positions not typed yet (default "_").
// EditMask converts to QLineEdit::setInputMask's notation and back, and turns the
// text an edit displays into the value to store, and a stored value into display text.
#include <QList>
#include <QString>

class EditMask {
public:
    // An empty mask: no input restriction, values pass through unchanged.
    EditMask() = default;
    // Parses the notation; throws AppError naming the fault when it is malformed.
    explicit EditMask(const QString &notation);
    // From a QLineEdit input mask ("00-000;_"); throws AppError for Qt mask
    // characters that have no counterpart here (D, d, H, h, B, b).
    static EditMask fromQtInputMask(const QString &qtMask, bool saveLiterals = true);

    bool isEmpty() const { return m_slots.isEmpty(); }
    // The notation as written here, e.g. "99-999;1;_" (empty for an empty mask).
    QString notation() const;
    // The same mask for QLineEdit::setInputMask (empty for an empty mask).
    QString qtInputMask() const;
    bool saveLiterals() const { return m_saveLiterals; }
    QChar blank() const { return m_blank; }
    // Number of character positions the edit shows.
    int length() const { return int(m_slots.size()); }

    // The value to store for what the edit displays (QLineEdit::displayText()):
    // positions not typed become spaces, literals are kept only when saved, trailing
    // spaces are dropped, and an edit with nothing typed stores the empty text.
    QString storedValue(const QString &displayText) const;
    // The display text for a stored value (with or without its literals), for
    // QLineEdit::setText; characters beyond the mask's positions are dropped.
    QString displayText(const QString &storedValue) const;
    // Position just after the last typed character (skipping following literals), so
    // typing continues there after a value was set by the program.
    int typingPosition(const QString &displayText) const;

    bool operator==(const EditMask &other) const;

private:
    enum class Accepts : quint8 { Literal, Digit, DigitOrSign, Letter, Alphanumeric, Any };
    enum class Case : quint8 { Keep, Upper, Lower };
    struct Slot {
        Accepts accepts = Accepts::Literal;
        bool required = false;
        QChar literal;
        Case letterCase = Case::Keep; // the case in force from this slot on
        bool operator==(const Slot &) const = default;
    };
    static QList<Slot> parseMask(QStringView mask);
    static QChar parseBlank(QStringView part);
    // Writes the slots with emitSlot, inserting the case directive wherever it changes.
    QString render(QString (*emitSlot)(const Slot &), QStringView upper, QStringView lower,
                   QStringView keep) const;

    QList<Slot> m_slots;
    bool m_saveLiterals = true;
    QChar m_blank = u'_';
};
