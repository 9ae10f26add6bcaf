#pragma once
// Demo and benchmark data of any size: realistic Chinese master data and sales
// invoices, the same for the same seed.
#include "Database.h"

#include <QStringList>

// Adds `invoices` sales invoices of 1 to 9 lines each (5 on average), dated yyyy-MM-dd from
// 2023-01-01 to 2025-12-31 in number order, numbered "XS" and eight digits after the
// highest such number already present. Header names copy the customer and
// salesperson rows, lines copy the goods row, money1 = quantity1 * price1 rounded to
// cents; about a quarter of the invoices are audited. `operatorNames` become the
// invoices' username and shrname; no operator is created.
//
// Master data (two-level classifications, goods, customers, salespersons) is added
// only when chfl, ch, kh and ywy are all empty; otherwise the invoices use the rows
// already there. Throws AppError (nothing stored) for a
// negative count, an empty operator list, or existing master data without goods,
// customers or salespersons; DatabaseError when the database refuses. Runs its own
// transaction, so the caller must not have one open.
void generateDemo(Database &db, int invoices,
                  const QStringList &operatorNames = {QStringLiteral("管理员")},
                  quint32 seed = 20261215);
void generateDemo(Database &db, int invoices, quint32 seed);
