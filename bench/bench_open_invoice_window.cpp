// open_invoice_window: creating the sales invoice window on 50,000 invoices with
// 250,000 lines until the first header shows (every header with its nested lines,
// customers, salespersons, goods and every stored line fetched, as the window does),
// against fetching the same rows in-process with the SQLite C API; and the heap the
// client holds them in against their size as UTF-8 CSV.
#include "InvoiceBenchSupport.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "FieldValue.h"
#include "TFrmkp.h"
#include "Tdm.h"

#include <QApplication>
#include <cstdio>

namespace {

// The statements behind the window's sets; the lines twice: nested under their
// headers and once more as the flat set of stored lines.
const QList<QByteArray> kStatements{"select * from xsdtb", "select * from xsdzb", "select * from kh",
                                    "select * from ywy",   "select * from ch",    "select * from xsdzb"};

qint64 fetchWithSqlite(const QString &path)
{
    clientbench::RawSqlite db(path);
    qint64 rows = 0, touched = 0;
    for (const QByteArray &sql : kStatements) {
        sqlite3_stmt *statement = db.prepare(sql);
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER: touched += sqlite3_column_int64(statement, c) & 1; break;
                case SQLITE_FLOAT: touched += sqlite3_column_double(statement, c) > 0; break;
                case SQLITE_TEXT: touched += sqlite3_column_bytes(statement, c); break;
                default: break;
                }
            }
        }
        sqlite3_finalize(statement);
    }
    static volatile qint64 sink;
    sink = touched;
    return rows;
}

qint64 csvBytes(ClientDataSet &set)
{
    auto size = [](const QString &field) {
        const QByteArray utf8 = field.toUtf8();
        const bool quoted = utf8.contains(',') || utf8.contains('"') || utf8.contains('\n');
        return qint64(utf8.size()) + (quoted ? utf8.count('"') + 2 : 0);
    };
    qint64 bytes = 0;
    for (int r = 0; r < set.visibleRowCount(); ++r) {
        for (int i = 0; i < set.fieldCount(); ++i) {
            if (set.field(i)->dataType() == FieldType::Nested)
                continue;
            bytes += size(fieldvalue::toText(set.valueAt(r, i), set.field(i)->dataType())) + 1;
        }
        bytes += 1;
    }
    return bytes;
}

// CSV of everything the window holds: headers, every header's lines, the master
// sets and the stored lines.
qint64 windowCsvBytes()
{
    qint64 bytes = 0;
    for (ClientDataSet *set : {dm->ClientDataSetxsdtb, dm->ClientDataSetkh, dm->ClientDataSetywy,
                               dm->ClientDataSetch, dm->ClientDataSetxsdzb2})
        bytes += csvBytes(*set);
    // The nested lines, header by header.
    ClientDataSet *headers = dm->ClientDataSetxsdtb;
    for (headers->first(); !headers->eof(); headers->next())
        bytes += csvBytes(*dm->ClientDataSetxsdzb);
    headers->first();
    return bytes;
}

} // namespace

BENCHMARK(openInvoiceWindow, "open_invoice_window")
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::printf("open_invoice_window needs the widgets application\n");
        return 1;
    }
    try {
        const QString path = invoicebench::yearsOfInvoices();
        clientbench::ServerThread server(path);
        SocketConnection connection;
        server.login(connection);
        Tdm data(&connection);

        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] { sqliteRows = fetchWithSqlite(path); });

        // Once to warm the server's caches, so that its own memory does not count below.
        {
            auto *warm = new TFrmkp;
            warm->close();
            delete warm;
        }
        malloc_trim(0);

        QString firstShown;
        qint64 heapGrowth = 0, csv = 0, held = 0;
        int headers = 0, storedLines = 0;
        const double windowSeconds = bench::bestSeconds(3, [&] {
            const qint64 before = clientbench::heapInUse();
            auto *window = new TFrmkp;
            window->show();
            firstShown = window->DBEdit1->text();
            heapGrowth = clientbench::heapInUse() - before;
            held = 0;
            for (ClientDataSet *set : dm->dataSets())
                held += qint64(set->allocatedBytes());
            headers = dm->ClientDataSetxsdtb->recordCount();
            storedLines = dm->ClientDataSetxsdzb2->recordCount();
            if (csv == 0)
                csv = windowCsvBytes();
            window->close();
            delete window;
        });
        if (firstShown.isEmpty() || headers != invoicebench::kInvoices || storedLines != invoicebench::kLines) {
            std::printf("expected %d headers and %d lines shown, got %d and %d (first '%s')\n",
                        invoicebench::kInvoices, invoicebench::kLines, headers, storedLines, qPrintable(firstShown));
            return 1;
        }
        const qint64 used = std::max(heapGrowth, held);
        std::printf("SQLite C API: %.3f s for %lld rows  window until the first header: %.3f s  (best of 3)\n",
                    sqliteSeconds, sqliteRows, windowSeconds);
        std::printf("memory: CSV %.1f MB  heap growth (mallinfo2) %.1f MB  sets' own count %.1f MB  ratio %.2f "
                    "(budget 2)\n",
                    csv / 1e6, heapGrowth / 1e6, held / 1e6, double(used) / double(csv));
        bench::result("open_invoice_window", windowSeconds / sqliteSeconds, 2.5);
        return 0;
    } catch (const AppError &e) {
        std::printf("open_invoice_window failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
