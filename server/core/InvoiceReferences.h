#pragma once
// The codes an invoice's change log writes that name no stored row: the customer and
// salesperson of a header, the goods of its lines. Only codes a change writes count
// (an insert's, or a modify's that differs from the fetched one), as the database's
// own rules judge them; a null code names nothing. Used to tell the operator which
// codes went missing when the database refused the invoice.
#include "Database.h"
#include "Delta.h"

#include <QString>
#include <QStringList>

namespace invoicerefs {

// `headerColumns` and `lineColumns` are the column names as the change log gives them
// (any letter case). Returns "" when every code is stored; otherwise one sentence in
// Chinese naming the missing codes by kind ("客户 K09；存货 G07、G08").
QString missingCodes(Database &db, const QStringList &headerColumns, const QStringList &lineColumns,
                     const DeltaChange &header);

} // namespace invoicerefs
