#pragma once
// The report benchmarks on either backend: a demo database of at least so many invoice
// lines (SQLite in the scratch folder, or a database on the benchmark's PostgreSQL
// cluster), and the in-process baseline that steps through the same statement with
// the backend's own C library, two text parameters bound.
#include "ReportBenchSupport.h"
#include "PgCluster.h"

#include <QMap>
#include <libpq-fe.h>

namespace reportbench {

enum class Backend { Sqlite, Postgres };

// Lines from the environment variable `variable`, else `fallback`.
inline int linesFrom(const char *variable, int fallback)
{
    bool ok = false;
    const int configured = qEnvironmentVariableIntValue(variable, &ok);
    return ok && configured > 0 ? configured : fallback;
}

inline QString linesDatabase(Backend backend, int minLines)
{
    if (backend == Backend::Sqlite)
        return clientbench::demoDatabase(QStringLiteral("report_lines"), minLines);
    // Built once per size and program run: list_query_pg and summary_query_pg share it.
    static QMap<int, QString> built;
    if (built.contains(minLines))
        return built.value(minLines);
    const QString uri = PgCluster::shared().createDatabase();
    auto db = Database::open(uri);
    clientbench::fillWithDemo(*db, minLines);
    // Planner statistics, as a database in use has them.
    db->execute(QStringLiteral("analyze"), {});
    built.insert(minLines, uri);
    return uri;
}

// The in-process baseline: steps through every row of a statement with two text
// parameters bound, touching each value as a reader would; on PostgreSQL over one
// connection opened beforehand (rows one at a time, as the server reads them), so
// the connection's start is not timed.
class Baseline {
public:
    Baseline(Backend backend, const QString &location) : m_backend(backend), m_location(location)
    {
        if (backend == Backend::Sqlite)
            return;
        m_pg = PQconnectdb(location.toUtf8().constData());
        if (PQstatus(m_pg) != CONNECTION_OK) {
            const QString message = QString::fromUtf8(PQerrorMessage(m_pg));
            PQfinish(m_pg);
            throw AppError(message);
        }
    }
    ~Baseline()
    {
        if (m_pg)
            PQfinish(m_pg);
    }
    Baseline(const Baseline &) = delete;
    Baseline &operator=(const Baseline &) = delete;

    // `sqliteSql` marks its parameters "?", `pgSql` "$1" and "$2". Returns the rows.
    qint64 step(const QByteArray &sqliteSql, const QByteArray &pgSql, const QByteArray &from, const QByteArray &to)
    {
        if (m_backend == Backend::Sqlite)
            return stepThrough(m_location, sqliteSql, from, to);
        const char *values[] = {from.constData(), to.constData()};
        if (!PQsendQueryParams(m_pg, pgSql.constData(), 2, nullptr, values, nullptr, nullptr, 0)
            || !PQsetSingleRowMode(m_pg))
            throw AppError(QString::fromUtf8(PQerrorMessage(m_pg)));
        qint64 rows = 0, touched = 0;
        bool failed = false;
        while (PGresult *r = PQgetResult(m_pg)) {
            if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                ++rows;
                for (int c = 0; c < PQnfields(r); ++c)
                    touched += PQgetlength(r, 0, c);
            } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                failed = true;
            }
            PQclear(r);
        }
        if (failed)
            throw AppError(QString::fromUtf8(PQerrorMessage(m_pg)));
        static volatile qint64 sink;
        sink = touched;
        return rows;
    }

private:
    Backend m_backend;
    QString m_location;
    PGconn *m_pg = nullptr;
};

} // namespace reportbench
