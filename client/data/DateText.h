#pragma once
// Invoice dates travel and are stored as zero-padded "yyyy-MM-dd" text, so the
// textual comparisons of the list queries follow calendar order.
#include <QDate>
#include <QString>

namespace DateText {
QString of(const QDate &date);
// Where the query windows' date pickers start.
QDate pickerStart();
// Throws AppError naming both dates when the range starts after it ends.
void checkRange(const QDate &from, const QDate &to);
} // namespace DateText
