/*
 * Parses edit masks in two notations, its own and that of Qt input masks, into one list of slots,
 * and converts between display text and stored value by walking that list. Each slot stands for
 * one character position and is either a literal or an input place with a character class, a
 * required flag and a letter case. notation and qtInputMask both write the slots back through
 * render, differing only in the symbols they pass. A mask without slots is empty, and text then
 * passes through unchanged.
 */
#include "EditMask.h"

#include "Error.h"

namespace {

// Characters with a meaning of their own in each notation; as literals they are escaped.
constexpr QStringView ourSpecials = u"09#LlAaCc<>\\!_;";
constexpr QStringView qtSpecials = u"AaNnXx90DdHhBb#<>!\\[]{};";

// Without the backslash a literal such as "0" would be read back as an input place when the
// written mask is parsed.
QString escapedLiteral(QChar c, QStringView specials)
{
    return specials.contains(c) ? QString(u'\\') + c : QString(c);
}

} // namespace

EditMask::EditMask(const QString &notation)
{
    // Split at the separators that are not escaped: mask[;save[;blank]].
    QList<QString> parts(1);
    for (qsizetype i = 0; i < notation.size(); ++i) {
        const QChar c = notation.at(i);
        // The backslash is kept along with the character it protects, because parseMask interprets
        // it later; here it only stops an escaped ";" from splitting. "00\;00;1;_" gives the parts
        // "00\;00", "1" and "_". Escapes count only in the first part.
        if (c == u'\\' && i + 1 < notation.size() && parts.size() == 1) {
            parts.last() += c;
            parts.last() += notation.at(++i);
        } else if (c == u';') {
            parts.append(QString());
        } else {
            parts.last() += c;
        }
    }
    if (parts.size() > 3)
        throw AppError(QStringLiteral("Edit mask \"%1\" has more than three parts (mask;save;blank)")
                           .arg(notation));
    m_slots = parseMask(parts.at(0));
    if (parts.size() > 1) {
        const QString &save = parts.at(1);
        if (save == u"1")
            m_saveLiterals = true;
        else if (save == u"0")
            m_saveLiterals = false;
        else
            throw AppError(QStringLiteral("Edit mask \"%1\": the part after the first \";\" must be 0 or 1")
                               .arg(notation));
    }
    if (parts.size() > 2)
        m_blank = parseBlank(parts.at(2));
}

QList<EditMask::Slot> EditMask::parseMask(QStringView mask)
{
    QList<Slot> parsed;
    Case letterCase = Case::Keep;
    // letterCase is captured by reference, so each slot records the case in force where it stands.
    // In ">LL<>-00" the two letters become Upper, while the dash and digits are Keep.
    auto input = [&](Accepts accepts, bool required) {
        parsed.append(Slot{accepts, required, QChar(), letterCase});
    };
    auto literal = [&](QChar c) { parsed.append(Slot{Accepts::Literal, false, c, letterCase}); };

    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case u'0': input(Accepts::Digit, true); break;
        case u'9': input(Accepts::Digit, false); break;
        case u'#': input(Accepts::DigitOrSign, false); break;
        case u'L': input(Accepts::Letter, true); break;
        case u'l': input(Accepts::Letter, false); break;
        case u'A': input(Accepts::Alphanumeric, true); break;
        case u'a': input(Accepts::Alphanumeric, false); break;
        case u'C': input(Accepts::Any, true); break;
        case u'c': input(Accepts::Any, false); break;
        case u'_': literal(u' '); break;
        case u'!': break; // leading-blank storage is not used by this system
        case u'>': letterCase = Case::Upper; break;
        case u'<':
            // "<>" is one symbol that ends case conversion, so the next character has to be looked
            // at before "<" is taken as lower case; the extra step over ">" keeps it from
            // switching to upper case.
            if (i + 1 < mask.size() && mask.at(i + 1) == u'>') {
                letterCase = Case::Keep;
                ++i;
            } else {
                letterCase = Case::Lower;
            }
            break;
        case u'\\':
            // A backslash at the very end has no character to protect, and reading on would run
            // past the mask.
            if (i + 1 == mask.size())
                throw AppError(QStringLiteral("Edit mask \"%1\" ends with an unfinished \"\\\"")
                                   .arg(mask.toString()));
            literal(mask.at(++i));
            break;
        default: literal(c); break;
        }
    }
    return parsed;
}

QChar EditMask::parseBlank(QStringView part)
{
    // A separator with nothing after it, as in "00;1;", selects a space as the blank.
    if (part.isEmpty())
        return u' ';
    if (part.size() != 1)
        throw AppError(QStringLiteral("Edit mask blank character \"%1\" must be a single character")
                           .arg(part.toString()));
    return part.at(0);
}

EditMask EditMask::fromQtInputMask(const QString &qtMask, bool saveLiterals)
{
    EditMask result;
    result.m_saveLiterals = saveLiterals;
    // The first ";" ends the mask even after a backslash, as in Qt's own parsing; qtInputMask
    // accordingly refuses ";" as a literal.
    const qsizetype separator = qtMask.indexOf(u';');
    const QStringView mask = QStringView(qtMask).left(separator < 0 ? qtMask.size() : separator);
    if (separator >= 0)
        result.m_blank = parseBlank(QStringView(qtMask).mid(separator + 1));

    Case letterCase = Case::Keep;
    auto input = [&](Accepts accepts, bool required) {
        result.m_slots.append(Slot{accepts, required, QChar(), letterCase});
    };
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        // The digits have opposite meanings in the two notations: here 9 is required and 0
        // optional, while parseMask takes 0 as required and 9 as optional. The Qt mask "99/00"
        // therefore becomes "00/99" in notation().
        case u'9': input(Accepts::Digit, true); break;
        case u'0': input(Accepts::Digit, false); break;
        case u'#': input(Accepts::DigitOrSign, false); break;
        case u'A': input(Accepts::Letter, true); break;
        case u'a': input(Accepts::Letter, false); break;
        case u'N': input(Accepts::Alphanumeric, true); break;
        case u'n': input(Accepts::Alphanumeric, false); break;
        case u'X': input(Accepts::Any, true); break;
        case u'x': input(Accepts::Any, false); break;
        case u'>': letterCase = Case::Upper; break;
        case u'<': letterCase = Case::Lower; break;
        case u'!': letterCase = Case::Keep; break;
        // No Accepts value covers these Qt classes, so the mask is rejected instead of being
        // loosened to a wider class.
        case u'D': case u'd': case u'H': case u'h': case u'B': case u'b':
            throw AppError(QStringLiteral("Input mask \"%1\": \"%2\" has no edit-mask counterpart")
                               .arg(qtMask, c));
        case u'\\':
            if (i + 1 == mask.size())
                throw AppError(QStringLiteral("Input mask \"%1\" ends with an unfinished \"\\\"").arg(qtMask));
            result.m_slots.append(Slot{Accepts::Literal, false, mask.at(++i), letterCase});
            break;
        default: result.m_slots.append(Slot{Accepts::Literal, false, c, letterCase}); break;
        }
    }
    return result;
}

QString EditMask::render(QString (*emitSlot)(const Slot &), QStringView upper, QStringView lower,
                         QStringView keep) const
{
    QString out;
    Case current = Case::Keep;
    for (const Slot &slot : m_slots) {
        // A case symbol is written only where the case changes, starting from Keep, so a mask
        // without case conversion gets none. Slots of Upper, Upper, Keep give ">", two symbols,
        // the keep string and the last symbol.
        if (slot.letterCase != current) {
            current = slot.letterCase;
            out += current == Case::Upper ? upper : current == Case::Lower ? lower : keep;
        }
        out += emitSlot(slot);
    }
    return out;
}

QString EditMask::notation() const
{
    if (isEmpty())
        return {};
    const QString mask = render(
        [](const Slot &s) -> QString {
            switch (s.accepts) {
            case Accepts::Digit: return s.required ? u"0"_qs : u"9"_qs;
            case Accepts::DigitOrSign: return u"#"_qs;
            case Accepts::Letter: return s.required ? u"L"_qs : u"l"_qs;
            case Accepts::Alphanumeric: return s.required ? u"A"_qs : u"a"_qs;
            case Accepts::Any: return s.required ? u"C"_qs : u"c"_qs;
            case Accepts::Literal: break;
            }
            // A space is written as "_", and a real underscore is escaped to "\_", so the two stay
            // distinct when parsed again. Escaping ">" likewise prevents a lower-case switch
            // followed by a literal ">" from reading as "<>".
            return s.literal == u' ' ? u"_"_qs : escapedLiteral(s.literal, ourSpecials);
        },
        u">", u"<", u"<>");
    // The save flag and blank are always written out, even if the parsed notation left them to
    // their defaults: four required digits with saved literals and blank "_" give "0000;1;_".
    return mask + (m_saveLiterals ? u";1;"_qs : u";0;"_qs) + m_blank;
}

QString EditMask::qtInputMask() const
{
    if (isEmpty())
        return {};
    const QString mask = render(
        [](const Slot &s) -> QString {
            switch (s.accepts) {
            case Accepts::Digit: return s.required ? u"9"_qs : u"0"_qs;
            case Accepts::DigitOrSign: return u"#"_qs;
            case Accepts::Letter: return s.required ? u"A"_qs : u"a"_qs;
            case Accepts::Alphanumeric: return s.required ? u"N"_qs : u"n"_qs;
            case Accepts::Any: return s.required ? u"X"_qs : u"x"_qs;
            case Accepts::Literal: break;
            }
            // Qt takes the first ";" as the start of the blank character, so a literal one would
            // cut the mask short.
            if (s.literal == u';')
                throw AppError(QStringLiteral("A \";\" cannot be a fixed character of an input mask"));
            return escapedLiteral(s.literal, qtSpecials);
        },
        u">", u"<", u"!");
    return mask + u';' + m_blank;
}

// Relies on displayText having one character per slot, literals included, so position i belongs to
// slot i; missing positions count as blank. For mask "00/00" with blank "_", the text "12/3_" is
// stored as "12/3" with literals and as "123" without.
QString EditMask::storedValue(const QString &displayText) const
{
    if (isEmpty())
        return displayText;
    QString value;
    bool typed = false;
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        const Slot &slot = m_slots.at(i);
        if (slot.accepts == Accepts::Literal) {
            if (m_saveLiterals)
                value += slot.literal;
            continue;
        }
        const QChar c = i < displayText.size() ? displayText.at(i) : m_blank;
        if (c == m_blank || c == u' ') {
            // An unfilled place inside the text is stored as a space to hold its position: "1_/34"
            // without literals becomes "1 34", which displayText can spread over the same slots
            // again.
            value += u' ';
        } else {
            value += c;
            typed = true;
        }
    }
    // With nothing typed the result is empty even if literals are saved, so an untouched date mask
    // does not store its bare separators.
    if (!typed)
        return {};
    qsizetype end = value.size();
    while (end > 0 && value.at(end - 1) == u' ')
        --end;
    return value.left(end);
}

// Rebuilds the text with exactly one character per slot. Literals come from the mask, and places
// the value does not reach show the blank, so "123" under "00/00" with blank "_" becomes "12/3_".
// Characters left over after the last slot are dropped.
QString EditMask::displayText(const QString &storedValue) const
{
    if (isEmpty())
        return storedValue;
    QString display;
    qsizetype next = 0;
    for (const Slot &slot : m_slots) {
        if (slot.accepts == Accepts::Literal) {
            // A value stored with its literals carries them; skip them in step.
            if (next < storedValue.size() && storedValue.at(next) == slot.literal)
                ++next;
            display += slot.literal;
            continue;
        }
        const QChar c = next < storedValue.size() ? storedValue.at(next++) : m_blank;
        display += (c == u' ') ? m_blank : c;
    }
    return display;
}

// Finds the place after the last filled input slot, then steps over literals to the next input
// slot. For "12/__" with blank "_" the last filled slot is 1, position 2 is the slash, and the
// result is 3. Gaps further left are not considered, and a completely filled mask gives the number
// of slots.
int EditMask::typingPosition(const QString &displayText) const
{
    int position = 0;
    for (qsizetype i = 0; i < m_slots.size() && i < displayText.size(); ++i) {
        if (m_slots.at(i).accepts != Accepts::Literal && displayText.at(i) != m_blank)
            position = int(i) + 1;
    }
    while (position < m_slots.size() && m_slots.at(position).accepts == Accepts::Literal)
        ++position;
    return position;
}

bool EditMask::operator==(const EditMask &other) const
{
    return m_slots == other.m_slots && m_saveLiterals == other.m_saveLiterals && m_blank == other.m_blank;
}
