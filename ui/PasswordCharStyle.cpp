/*
 * Answers two style hints itself, the password mask character and the delay before masking, and
 * leaves the others to the base style.
 */
#include "PasswordCharStyle.h"

PasswordCharStyle::PasswordCharStyle(QChar maskCharacter, QObject *parent)
    : QProxyStyle() // follows the application style without owning it
    , m_maskCharacter(maskCharacter)
{
    // Set here because QProxyStyle's constructors take no parent object.
    setParent(parent);
}

int PasswordCharStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                 QStyleHintReturn *returnData) const
{
    if (hint == SH_LineEdit_PasswordCharacter)
        return m_maskCharacter.unicode();
    if (hint == SH_LineEdit_PasswordMaskDelay)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
