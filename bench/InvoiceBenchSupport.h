#pragma once
// Shared pieces of the invoice window benchmarks: the client's data module and
// application objects around a logged-in connection, and the demo database of
// 50,000 invoices with 250,000 lines.
#include "ClientBenchSupport.h"

namespace invoicebench {

constexpr int kInvoices = 50000;
constexpr int kLines = 250000;

// 50,000 invoices from the demo generator, their lines topped up to 250,000 by
// repeating stored lines (an invoice may hold the same goods on several lines).
inline QString yearsOfInvoices()
{
    const QString path = QDir(bench::scratchDir()).filePath(QStringLiteral("invoice_years.db"));
    auto db = Database::open(path);
    operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
    auto count = [&](const char *sql) {
        auto statement = db->prepare(QString::fromLatin1(sql));
        statement->next();
        return statement->int64(0);
    };
    const qint64 invoices = count("select count(*) from xsdtb");
    if (invoices < kInvoices)
        generateDemo(*db, int(kInvoices - invoices), QStringList{clientbench::kOperator});
    const qint64 lines = count("select count(*) from xsdzb");
    if (lines < kLines)
        db->execute(QStringLiteral("insert into xsdzb select * from xsdzb order by rowid limit %1").arg(kLines - lines));
    return path;
}

} // namespace invoicebench
