#pragma once
// The salesperson sales summary: per salesperson (code and name as the invoices carry
// them) the number of invoices, the number of customers served, and the quantity and
// amount sums, over a range of invoice dates, optionally for one salesperson code
// (taken as typed unless it is nothing but blanks). The database groups and sums;
// every value is a bound parameter.
#include "SqlCommand.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace SalespersonSummaryQuery {
// Throws AppError when the range starts after it ends.
SqlCommand summary(const QDate &from, const QDate &to, const QString &ywyid);
QStringList describe(const QDate &from, const QDate &to, const QString &ywyid);
} // namespace SalespersonSummaryQuery
