#include "StatementText.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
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
    const char *p = skipNoise(text, false);
    QByteArray word;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))
        word += *p++;
    return word.toUpper();
}
