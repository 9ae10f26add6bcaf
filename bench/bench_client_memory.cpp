// client_memory: the heap 200,000 xsdview rows take in a ClientDataSet, against the
// size of the same rows as UTF-8 CSV. The heap growth is measured with mallinfo2()
// around the fetch and cross-checked with the store's own byte count; the larger of
// the two is the figure.
#include "ClientBenchSupport.h"
#include "ClientDataSet.h"
#include "FieldValue.h"

#include <cstdio>

namespace {
constexpr int kRows = 200000;

qint64 csvBytes(const ClientDataSet &rows)
{
    auto quotedSize = [](const QString &field) {
        const QByteArray utf8 = field.toUtf8();
        if (!utf8.contains(',') && !utf8.contains('"') && !utf8.contains('\r') && !utf8.contains('\n'))
            return qint64(utf8.size());
        return qint64(utf8.size() + utf8.count('"') + 2);
    };
    qint64 bytes = 0;
    for (int i = 0; i < rows.fieldCount(); ++i)
        bytes += quotedSize(rows.field(i)->fieldName()) + 1;
    bytes += 1; // CRLF instead of the last comma
    for (int r = 0; r < rows.visibleRowCount(); ++r) {
        for (int i = 0; i < rows.fieldCount(); ++i)
            bytes += quotedSize(fieldvalue::toText(rows.valueAt(r, i), rows.field(i)->dataType())) + 1;
        bytes += 1;
    }
    return bytes;
}
} // namespace

BENCHMARK(clientMemory, "client_memory")
{
    try {
        const QString path = clientbench::demoDatabase(QStringLiteral("client_rows"), kRows);
        clientbench::ServerThread server(path);
        SocketConnection connection;
        server.login(connection);
        ClientDataSet rows;
        rows.setRemoteServer(&connection);
        rows.setProviderName(QStringLiteral("DataSetProviderxsdview"));
        rows.setCommandText(QStringLiteral("select * from xsdview limit 200000"));
        // Warm the server's caches first so its own memory does not count here.
        rows.open();
        rows.close();
        malloc_trim(0);

        const qint64 before = clientbench::heapInUse();
        rows.open();
        const qint64 heapGrowth = clientbench::heapInUse() - before;
        const qint64 accounted = qint64(rows.allocatedBytes());
        if (rows.recordCount() != kRows) {
            std::printf("expected %d rows, got %d\n", kRows, rows.recordCount());
            return 1;
        }
        const qint64 csv = csvBytes(rows);
        const qint64 used = std::max(heapGrowth, accounted);
        std::printf("rows %d  CSV %.1f MB  heap growth (mallinfo2) %.1f MB  store's own count %.1f MB  "
                    "%.0f bytes/row\n",
                    kRows, csv / 1e6, heapGrowth / 1e6, accounted / 1e6, double(used) / kRows);
        bench::result("client_memory", double(used) / double(csv), 3);
        return 0;
    } catch (const AppError &e) {
        std::printf("client_memory failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
