#pragma once
// Widths that the client fixes in bytes of its GB2312 text (a Chinese character takes
// two bytes). Measured with the GB18030 encoder, which agrees with GB2312 on every
// GB2312 character and also sizes the few characters outside it.
#include <QString>

namespace GbText {
// Number of bytes the text takes in the client's encoding.
int byteLength(const QString &text);
// The longest leading part of text that fits maxBytes; a character that would be
// split at the limit is left out whole, so the result never ends in half a character.
QString cutToBytes(const QString &text, int maxBytes);
} // namespace GbText
