#pragma once
// The goods classification code scheme: a top-level code is two digits ("01"), a
// lowest-level code the two digits of its top level, a hyphen and three digits
// ("01-001"). A row's level follows from the length of its code with blanks trimmed;
// any other length has no place in the tree. Tree nodes carry nothing but their text,
// "(" + code + ") " + name, so the code is read back from that text.
#include <QString>

namespace ChflCode {

enum class Level { None, Top, Lowest };

// Input formats of the code edit: two digit positions, or two, a fixed hyphen, three.
inline const QString TopMask = QStringLiteral("99;1;_");
inline const QString LowestMask = QStringLiteral("99-999;1;_");

Level levelOf(const QString &code);
// The code as stored (untrimmed) in parentheses, a blank, the name.
QString nodeText(const QString &code, const QString &name);
// The text between the first "(" and the first ")"; empty when there is none.
QString codeOfNodeText(const QString &text);
// Characters 2 and 3 of a node text: a top-level node's code, and the prefix every
// lowest-level code under it starts with.
QString topCodeOfNodeText(const QString &text);
// Characters 2 to 7 of a node text: a lowest-level node's code.
QString lowestCodeOfNodeText(const QString &text);

} // namespace ChflCode
