#pragma once
// Finds the table a statement reads from, so changes fetched through it can be written
// back there.
#include <QString>

// The first table named after a FROM keyword (any letter case) outside literals and
// comments: "select * from  xsdtb" gives "xsdtb", "select * from \"kh\" where ..."
// gives "kh". Returns an empty text when the statement names no table after FROM
// (no FROM, or a schema-qualified name, which applies never use).
QString firstTableAfterFrom(const QString &sql);
