// fetch_protocol: 200,000 xsdview rows fetched over loopback through the wire protocol
// (server session, framing, CBOR) and decoded client-side into plain rows, against
// iterating the same SELECT in-process with the SQLite C API.
#include "CborCursor.h"
#include "Cell.h"
#include "ClientBenchSupport.h"

#include <QCborValue>
#include <QElapsedTimer>
#include <QVariantList>

#include <cstdio>
#include <sqlite3.h>

namespace {
constexpr int kMinRows = 200000;
// There is no limit here, so the number of rows follows the database; kMinRows is only the least
// that the benchmark accepts.
const char kSql[] = "select * from xsdview";

// One scalar cell straight from the bytes; anything unusual goes through the
// general decoder.
QVariant readCell(CborCursor &cursor)
{
    // One buffer serves all calls, so this function must stay on a single thread. fromUtf8 copies
    // the text into a QString before the next cell can reuse the buffer.
    static QByteArray scratch;
    switch (cursor.type()) {
    case CborCursor::Unsigned:
    case CborCursor::Negative:
        return qlonglong(cursor.readInteger());
    case CborCursor::Text:
        return QString::fromUtf8(cursor.readString(CborCursor::Text, scratch));
    case CborCursor::Simple:
        // Only doubles, booleans and null are handled here. Other simple values, such as shorter
        // floats, leave the switch with the cursor still in front of them.
        switch (cursor.info()) {
        case CborCursor::Double: return cursor.readFloat();
        case CborCursor::False:
        case CborCursor::True: return cursor.readBool();
        // A null has no value to read, so it has to be skipped explicitly; otherwise the cursor
        // would stay on it and the next cell would read it again.
        case CborCursor::Null: cursor.skip(); return QVariant();
        default: break;
        }
        break;
    default:
        break;
    }
    // Reached with nothing of the item consumed yet. readRawItem takes the item's bytes, and these
    // are decoded on their own.
    return cellFromCbor(QCborValue::fromCbor(cursor.readRawItem().toByteArray()));
}

// Rows decoded as they arrive into plain lists of cells.
class PlainRows : public FetchSink {
public:
    QList<QVariantList> rows;

    // The field definitions are not needed, since each cell carries its own type in the CBOR.
    void beginFetch(const QList<FieldDef> &) override {}
    void readRow(CborCursor &cursor) override
    {
        QVariantList row;
        const qint64 count = cursor.enterContainer(CborCursor::Array);
        // CBOR also allows arrays without a stated length, so the count serves as a size hint only
        // when it is positive. Where the row ends is decided by hasItem.
        if (count > 0)
            row.reserve(count);
        for (qint64 i = 0; cursor.hasItem(count, i); ++i)
            row.append(readCell(cursor));
        rows.append(std::move(row));
    }
};

QList<QVariantList> fetchOverWire(SocketConnection &connection)
{
    PlainRows sink;
    connection.getRecords(QStringLiteral("DataSetProviderxsdview"), QLatin1StringView(kSql), {}, sink);
    // The rows are a member of a local object, which a plain return would copy; the explicit move
    // hands the list over, so no copying is added to the timed fetch.
    return std::move(sink.rows);
}

// Opens, prepares, steps and closes within each call, so each timed run includes opening the
// database. A file that cannot be opened ends the benchmark through AppError.
qint64 iterateWithSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw AppError(QStringLiteral("无法打开 %1").arg(path));
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &statement, nullptr);
    qint64 rows = 0, touched = 0;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: touched += sqlite3_column_int64(statement, c) & 1; break;
            case SQLITE_FLOAT: touched += sqlite3_column_double(statement, c) > 0; break;
            case SQLITE_TEXT: touched += sqlite3_column_text(statement, c)[0] + sqlite3_column_bytes(statement, c); break;
            default: break;
            }
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    // The volatile store makes the sum count as used, so the cell reads in the loop cannot be
    // optimised away.
    static volatile qint64 sink;
    sink = touched;
    return rows;
}
} // namespace

// FNV-1a over a canonical text of every cell, to check that the wire delivered the
// same values that SQLite holds (outside the timed runs).
struct Checksum {
    quint64 value = 1469598103934665603ull;
    // Each step depends on the value so far, so the sum changes with the order of bytes, cells and
    // rows. Both sides must feed the cells in the same sequence and as the same text.
    void add(QByteArrayView bytes)
    {
        for (char c : bytes)
            value = (value ^ quint8(c)) * 1099511628211ull;
        // The byte 0xff does not occur in UTF-8, so it marks the end of a cell without doubt: "ab"
        // followed by "c" gives a different byte sequence from "a" followed by "bc".
        value = (value ^ 0xff) * 1099511628211ull; // cell separator
    }
    void addInteger(qint64 v) { add(QByteArray::number(v)); }
    // Seventeen significant digits are enough to tell any two different doubles apart, so a value
    // altered on the way shows up: 0.1 is added as 0.10000000000000001.
    void addReal(double v) { add(QByteArray::number(v, 'g', 17)); }
    // The marker keeps NULL apart from an empty text, which adds nothing but the separator.
    void addNull() { add("\x01null"); }
};

// The SQLite half of the comparison. It must turn each storage type into the same text as
// checksumOf does for the matching QVariant type; a change to one needs the same change in the
// other.
quint64 checksumWithSqlite(const QString &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, kSql, -1, &statement, nullptr);
    Checksum sum;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER: sum.addInteger(sqlite3_column_int64(statement, c)); break;
            case SQLITE_FLOAT: sum.addReal(sqlite3_column_double(statement, c)); break;
            case SQLITE_NULL: sum.addNull(); break;
            default:
                sum.add(QByteArrayView(reinterpret_cast<const char *>(sqlite3_column_text(statement, c)),
                                       sqlite3_column_bytes(statement, c)));
            }
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return sum.value;
}

// The wire half of the comparison, working on the variants that readCell made: qlonglong for
// integers, double for reals, QString for text and an invalid variant for null.
quint64 checksumOf(const QList<QVariantList> &rows)
{
    Checksum sum;
    for (const QVariantList &row : rows) {
        for (const QVariant &cell : row) {
            switch (cell.typeId()) {
            case QMetaType::LongLong: sum.addInteger(cell.toLongLong()); break;
            case QMetaType::Double: sum.addReal(cell.toDouble()); break;
            // SQLite has no boolean storage class and returns such a value as an integer, so true
            // has to be added as "1" and false as "0" to match.
            case QMetaType::Bool: sum.addInteger(cell.toBool() ? 1 : 0); break;
            case QMetaType::QString: sum.add(cell.toString().toUtf8()); break;
            default:
                if (!cell.isValid())
                    sum.addNull();
                else
                    sum.add(cell.toString().toUtf8());
            }
        }
    }
    return sum.value;
}

BENCHMARK(fetchProtocol, "fetch_protocol")
{
    try {
        // Every demo line joins its header, so lines and view rows are the same count.
        const QString path = clientbench::demoDatabase(QStringLiteral("fetch_protocol"), kMinRows);
        clientbench::ServerThread server(path);
        SocketConnection client;
        server.login(client);

        qint64 sqliteRows = 0;
        const double sqliteSeconds = bench::bestSeconds(3, [&] { sqliteRows = iterateWithSqlite(path); });
        // Timed up to the decoded rows; freeing them afterwards is not part of a fetch.
        qsizetype wireRows = 0;
        // Larger than any real run, so the first run always replaces it.
        double wireSeconds = 1e300;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            const QList<QVariantList> rows = fetchOverWire(client);
            wireSeconds = std::min(wireSeconds, timer.nsecsElapsed() / 1e9);
            wireRows = rows.size();
        }
        // This is a further fetch, outside the timing. Both sides run the same kSql, and since the
        // sum depends on order, the same rows in another sequence would also count as a
        // difference.
        if (checksumOf(fetchOverWire(client)) != checksumWithSqlite(path)) {
            std::printf("the rows over the wire differ from the rows in SQLite\n");
            return 1;
        }
        // Equal counts are not enough: 199,999 rows on both sides would still fail, because the
        // figure is meant for at least kMinRows.
        if (wireRows != sqliteRows || sqliteRows < kMinRows) {
            std::printf("row counts differ: wire %lld, SQLite %lld (need at least %d)\n", qlonglong(wireRows),
                        qlonglong(sqliteRows), kMinRows);
            return 1;
        }
        std::printf("SQLite C API: %.3f s  wire protocol over loopback: %.3f s  (%lld rows, best of 3)\n",
                    sqliteSeconds, wireSeconds, qlonglong(wireRows));
        bench::result("fetch_protocol", wireSeconds / sqliteSeconds, 3.0);
        return 0;
    } catch (const AppError &e) {
        std::printf("fetch_protocol failed: %s\n", qPrintable(e.message()));
        return 1;
    }
}
