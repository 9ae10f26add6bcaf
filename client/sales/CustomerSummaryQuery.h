#pragma once
// The customer sales summary: quantity and amount per customer name and goods name
// over a range of invoice dates, optionally for one customer code. The code takes
// part exactly as typed, blanks included, unless it is nothing but blanks.
#include "SqlCommand.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace CustomerSummaryQuery {
SqlCommand summary(const QDate &from, const QDate &to, const QString &khid);
QStringList describe(const QDate &from, const QDate &to, const QString &khid);
} // namespace CustomerSummaryQuery
