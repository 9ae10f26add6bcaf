// client_fetch: 200,000 xsdview rows through the provider into a ClientDataSet over
// loopback, against iterating the same SELECT in-process with the SQLite C API.
#include "ClientBenchSupport.h"
#include "ClientDataSet.h"

#include <cstdio>

namespace {
// The same number is written out in the limit of kSql, and the benchmark demands exactly this many
// rows from both sides, so the two have to change together.
constexpr int kRows = 200000;
const QByteArray kSql = QByteArrayLiteral("select * from xsdview limit 200000");

// Reads every integer, real and text cell by its storage type, so that SQLite has to produce the
// values and not only step over the rows. NULL and blob cells are passed over.
qint64 iterateWithSqlite(const QString &path)
{
    clientbench::RawSqlite db(path);
    sqlite3_stmt *statement = db.prepare(kSql);
    qint64 rows = 0, bytes = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: bytes += sqlite3_column_int64(statement, c) & 1; break;
            case SQLITE_FLOAT: bytes += sqlite3_column_double(statement, c) > 0; break;
            case SQLITE_TEXT:
                // The text is asked for before its length, because the length counts the bytes of
                // the UTF-8 form that the first call produces. An empty text still points at its
                // terminating zero, so reading the first byte is valid.
                bytes += sqlite3_column_text(statement, c)[0] != 0;
                bytes += sqlite3_column_bytes(statement, c);
                break;
            default: break;
            }
        }
    }
    sqlite3_finalize(statement);
    // Writing the sum to a volatile keeps the optimiser from dropping the cell reads as unused
    // work.
    static volatile qint64 sink;
    sink = bytes;
    return rows;
}
} // namespace

BENCHMARK(clientFetch, "client_fetch")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("client_rows"), kRows);
        clientbench::ServerThread server(path);
        SocketConnection connection;
        server.login(connection);
        ClientDataSet rows;
        rows.setRemoteServer(&connection);
        rows.setProviderName(QStringLiteral("DataSetProviderxsdview"));
        rows.setCommandText(QString::fromLatin1(kSql));

        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] { sqliteRows = iterateWithSqlite(path); });
        int fetched = 0;
        // Each run closes the set and opens it again, so the time covers close() as well as the
        // fetch.
        const double clientSeconds = bench::bestSeconds(3, [&] {
            rows.close();
            rows.open();
            fetched = rows.recordCount();
        });
        if (fetched != kRows || sqliteRows != kRows) {
            std::printf("expected %d rows, the client got %d and SQLite %lld\n", kRows, fetched, sqliteRows);
            return 1;
        }
        std::printf("SQLite C API: %.3f s  client over loopback: %.3f s  (%d rows, best of 3)\n",
                    sqliteSeconds, clientSeconds, fetched);
        // The figure is a ratio to SQLite's time: 0.5 s for the client against 0.2 s gives 2.5, to
        // be held against 3.
        bench::result("client_fetch", clientSeconds / sqliteSeconds, 3);
        return 0;
    } catch (const AppError &e) {
        std::printf("client_fetch failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
