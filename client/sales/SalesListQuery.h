#pragma once
// The statements of the sales-order list: the condition list built from the query
// dialog's twelve entries, and the totals and list statements that share it.
//
// Conditions come in a fixed order (operator, both dates, invoice number range,
// customer, salesperson, goods, quantity range, amount range), each as " and
// <comparison>" with its value bound. A text entry counts as empty only when it is
// the empty string (blanks are a condition); the dates always apply. Quantity and
// amount entries must hold a number (blanks around it allowed); anything else
// raises AppError before any statement is built.
#include "SqlCommand.h"

#include <QDate>
#include <QString>
#include <QStringList>

struct SalesListEntries {
    QString username;                 // ComboBox1
    QDate from, to;                   // dp1, dp2
    QString xsdidFrom, xsdidTo;       // Edit3, Edit4
    QString khid;                     // Edit5
    QString ywyid;                    // Edit6
    QString chid;                     // Edit7
    QString quantityFrom, quantityTo; // Edit8, Edit9
    QString moneyFrom, moneyTo;       // Edit10, Edit11
};

namespace SalesListQuery {
// Only the appended conditions; the text starts with " and " unless it is empty.
SqlCommand conditions(const SalesListEntries &entries);
// Quantity and amount sums of the matching lines, one row (null sums when none match).
SqlCommand totals(const SqlCommand &conditions);
// Every matching line of xsdview, in the order the database returns them.
SqlCommand list(const SqlCommand &conditions);
// The entries that take part, as "caption value" lines for a printed report.
QStringList describe(const SalesListEntries &entries);
// A quantity or amount entry as a number; throws AppError naming the entry.
double numberEntry(const QString &text, const QString &caption);
} // namespace SalesListQuery
