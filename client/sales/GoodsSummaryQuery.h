#pragma once
// The goods sales summary: per goods (code, name, specification, unit as the lines
// carry them) the quantity and amount sums and the number of invoices, over a range
// of invoice dates, optionally for the goods of one classification (a top-level
// classification takes in every lowest-level one under it) or for one goods code.
// A code or classification takes part exactly as typed unless it is nothing but
// blanks. The database groups and sums; every value is a bound parameter.
#include "SqlCommand.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace GoodsSummaryQuery {
struct Conditions {
    QDate from;
    QDate to;
    QString chflid; // goods classification
    QString chid;   // goods code
};
// Throws AppError when the range starts after it ends.
SqlCommand summary(const Conditions &conditions);
// The conditions as the printed report lists them.
QStringList describe(const Conditions &conditions);
} // namespace GoodsSummaryQuery
