#pragma once
// The two Enter-key calculations of an invoice line, done on the decimal values the
// operator sees in the grid (the fields' texts), not on their binary floating-point
// forms: 1 × 1.005 is 1.005 exactly and so becomes 1.01. Results are written with
// exactly two decimals; a value halfway between two hundredths goes to the one
// farther from zero.
//
// Both throw AppError with a message for the operator when an operand is empty, is
// not a number or is out of range, and unitPrice also when the quantity is zero.
#include <QString>

namespace LineAmounts {

// quantity × unit price, as "0.00" text.
QString amount(const QString &quantity, const QString &unitPrice);
// amount ÷ quantity, as "0.00" text.
QString unitPrice(const QString &amount, const QString &quantity);

} // namespace LineAmounts
