#pragma once
// Money as a whole number of fen (hundredths of a yuan), read from the decimal text a
// field shows so that 1.005 is 1.005 and rounds to 1.01: a value halfway between two
// fen goes to the one farther from zero, as the line amounts are rounded.
#include <QString>
#include <QVariant>
#include <optional>

namespace Cents {
// The value rounded to fen; nothing for null or empty. Throws AppError for a text
// that is no number or lies beyond what fen can count (about 9×10^16 yuan).
std::optional<qint64> of(const QVariant &value);
// Fen as text with exactly two decimals: -1234.50.
QString text(qint64 cents);
// A number as an invoice prints it: the shortest decimal form, never an exponent
// (0.00001, 99999989999900000); empty for null.
QString plain(const QVariant &value);
} // namespace Cents
