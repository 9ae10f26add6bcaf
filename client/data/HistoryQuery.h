#pragma once
// Reading the change history: one row per changed field of each recorded change, from
// the server's history view, oldest first. The conditions take part only when given;
// every value is a bound parameter. The history window and quenby-cli read the same
// rows through here.
#include "SqlCommand.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace HistoryQuery {
struct Conditions {
    QDate from;        // changes on or after this day; null: no start
    QDate to;          // changes on or before this day; null: no end
    QString username;  // the operator who made the change
    QString xsdid;     // changes of this invoice, its header and its lines
    QString tablename; // xsdtb, xsdzb, kh, ch, chfl, ywy
};

// The provider the history is read through: a command text of its own, so no other
// window's statement changes.
QString provider();
// Throws AppError when the range starts after it ends.
SqlCommand select(const Conditions &conditions);
// The conditions that take part, as lines of a printed report.
QStringList describe(const Conditions &conditions);

struct Column {
    const char *field;
    const char *title;
};
// The view's columns as the window and the CSV show them, in order.
QList<Column> columns();
// The tables the history covers with what the operator calls them.
QList<std::pair<QString, QString>> tables();
} // namespace HistoryQuery
