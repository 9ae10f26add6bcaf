#include "StatementText.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What may follow the first letter of a name in SQLite: letters, digits, '_', '$' and
// every byte of a character beyond ASCII.
bool isIdentifierChar(char c)
{
    return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || (static_cast<unsigned char>(c) & 0x80);
}

// Skips blanks, comments and (when wanted) semicolons.
const char *skipNoise(const char *p, bool semicolons)
{
    while (*p) {
        if (isBlank(*p) || (semicolons && *p == ';')) {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(p[0] == '*' && p[1] == '/'))
                ++p;
            if (*p)
                p += 2;
        } else {
            break;
        }
    }
    return p;
}

} // namespace

bool hasFurtherStatement(const char *text)
{
    return text && *skipNoise(text, true) != '\0';
}

QByteArray leadingKeyword(const char *text)
{
    if (!text)
        return {};
    const char *p = skipNoise(text, true);
    QByteArray word;
    if (!isLetter(*p))
        return word;
    while (isLetter(*p) || isIdentifierChar(*p))
        word += *p++;
    return word.toUpper();
}
