#include "StatementText.h"

bool hasFurtherStatement(const char *text)
{
    if (!text)
        return false;
    const char *p = text;
    while (*p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (c == '/' && p[1] == '*') {
            p += 2;
            while (*p && !(*p == '*' && p[1] == '/'))
                ++p;
            if (*p)
                p += 2;
        } else {
            return true;
        }
    }
    return false;
}
