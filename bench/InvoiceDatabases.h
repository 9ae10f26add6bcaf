#pragma once
// Demo databases of a given number of invoices (five lines each on average, from the
// demo generator) on SQLite and on PostgreSQL, built once per size and program run and
// shared by the window benchmarks; building one prints how long the generator took.
// Sizes come from SALE_BENCH_INVOICE_SIZES (default 10000,100000,1000000).
#include "ClientBenchSupport.h"
#include "PgCluster.h"

#include <QElapsedTimer>
#include <QMap>
#include <algorithm>
#include <cstdio>

namespace invoicedbs {

enum class Backend { Sqlite, Postgres };

inline const char *nameOf(Backend backend)
{
    return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

inline QList<int> sizes()
{
    QList<int> list;
    const QString configured = qEnvironmentVariable("SALE_BENCH_INVOICE_SIZES", QStringLiteral("10000,100000,1000000"));
    for (const QString &part : configured.split(u',', Qt::SkipEmptyParts))
        if (const int n = part.trimmed().toInt(); n > 0)
            list.append(n);
    std::sort(list.begin(), list.end());
    return list;
}

inline qint64 countOf(Database &db, const char *sql)
{
    auto statement = db.prepare(QString::fromLatin1(sql));
    statement->next();
    return statement->int64(0);
}

// Exactly `invoices` demo invoices and the benchmark operator; the location.
inline QString invoicesOfSize(Backend backend, int invoices)
{
    static QMap<std::pair<int, int>, QString> built;
    const auto key = std::make_pair(int(backend), invoices);
    if (built.contains(key))
        return built.value(key);
    const QString location = backend == Backend::Sqlite
        ? QDir(bench::scratchDir()).filePath(QStringLiteral("invoices_%1.db").arg(invoices))
        : PgCluster::shared().createDatabase();
    auto db = Database::open(location);
    operators::addOrReset(*db, clientbench::kOperator, clientbench::operatorPassword());
    const qint64 stored = countOf(*db, "select count(*) from xsdtb");
    if (stored < invoices) {
        QElapsedTimer timer;
        timer.start();
        generateDemo(*db, int(invoices - stored), QStringList{clientbench::kOperator});
        const double seconds = timer.nsecsElapsed() / 1e9;
        std::printf("%s: generated %lld invoices with %lld lines in %.1f s\n", nameOf(backend),
                    qint64(invoices) - stored, countOf(*db, "select count(*) from xsdzb"), seconds);
        std::fflush(stdout);
    }
    built.insert(key, location);
    return location;
}

} // namespace invoicedbs
