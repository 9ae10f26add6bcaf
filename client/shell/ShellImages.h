#pragma once
// The client shell's pictures, drawn at run time so the program ships no image
// files: the splash picture, the main image list, the navigation icons and strip,
// the login dialog's row icons and button glyphs, and the program icon.
#include <QIcon>
#include <QPixmap>

namespace ShellImages {
constexpr int MainImageCount = 18;
// The main image list, by index: 0 cut, 1 copy, 2 paste, 3 find, 4 delete, 5 exit,
// 6 new, 7 open, 8 save, 9 refresh, 10 people, 11 document, 12 calendar, 13 key,
// 14 printer, 15 tile horizontally, 16 tile vertically, 17 cascade.
QIcon mainImage(int index);
// 425 x 279.
QPixmap splashPicture();
// The seven 32 x 32 navigation icons, 0 to 6 (password, goods, customers,
// salespersons, invoice, order list, customer summary).
QPixmap navigationIcon(int index);
// The decorative strip down the navigation panel's left edge, 31 pixels wide.
QPixmap sideStrip(int height);
// Login dialog row icons: 0 server address, 1 operator, 2 password; 16 x 16.
QPixmap loginRowIcon(int index);
QIcon okGlyph();
QIcon cancelGlyph();
QIcon programIcon();
// The program icon drawn at size x size pixels (the desktop's icon files too).
QPixmap programPixmap(int size);
} // namespace ShellImages
