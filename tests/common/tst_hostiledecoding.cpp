// Change logs whose containers claim far more elements than they hold, where a field
// name or a cell belongs: decoding refuses them (or ignores what no decoder keeps)
// without making room for what the headers claim. A few hundred bytes once reserved
// gigabytes through QCborValue, before login, since a request is decoded first.
#include "Delta.h"
#include "Error.h"
#include "RequestDecoder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <malloc.h>

namespace {
// Arrays nested `depth` deep, each claiming 2^24 elements and holding only the next.
QByteArray claimingArrays(int depth, char head = '\x9a')
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i) {
        bytes += head;
        char length[4];
        qToBigEndian(quint32(1) << 24, length);
        bytes += QByteArray(length, 4);
    }
    return bytes + QByteArray("\x60", 1); // an empty text at the bottom
}

QByteArray text(const char *t)
{
    const QByteArray bytes(t);
    return char(0x60 + bytes.size()) + bytes; // short texts only
}

// The heap bytes this process holds at the peak of a piece of work. The test program
// puts its own malloc family (below) in front of the C library's to count them.
std::atomic<bool> g_counting{false};
std::atomic<qint64> g_held{0};
std::atomic<qint64> g_peak{0};

void counted(qint64 bytes)
{
    if (!g_counting.load(std::memory_order_relaxed))
        return;
    const qint64 held = g_held.fetch_add(bytes) + bytes;
    qint64 peak = g_peak.load();
    while (held > peak && !g_peak.compare_exchange_weak(peak, held)) {
    }
}

class PeakHeap {
public:
    PeakHeap()
    {
        g_held = 0;
        g_peak = 0;
        g_counting = true;
    }
    ~PeakHeap() { g_counting = false; }
    qint64 peak() const { return g_peak.load(); }
};
} // namespace

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    if (p)
        counted(qint64(malloc_usable_size(p)));
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    if (p)
        counted(qint64(malloc_usable_size(p)));
    return p;
}

void *realloc(void *old, size_t size)
{
    const qint64 before = old ? qint64(malloc_usable_size(old)) : 0;
    void *p = __libc_realloc(old, size);
    if (p)
        counted(qint64(malloc_usable_size(p)) - before);
    else if (size == 0)
        counted(-before);
    return p;
}

void free(void *p)
{
    if (p)
        counted(-qint64(malloc_usable_size(p)));
    __libc_free(p);
}
}

class tst_HostileDecoding : public QObject {
    Q_OBJECT
private slots:
    void claimedContainersCostNothing_data();
    void claimedContainersCostNothing();
};

void tst_HostileDecoding::claimedContainersCostNothing_data()
{
    QTest::addColumn<QByteArray>("delta");
    QTest::addColumn<bool>("accepted"); // with no detail field and no changes

    const QByteArray changes = text("changes") + QByteArray("\x80", 1);
    const QByteArray nested = claimingArrays(100);
    QTest::newRow("field names") << QByteArray("\xa2", 1) + text("fields") + nested + changes << false;
    QTest::newRow("line field names") << QByteArray("\xa2", 1) + text("detailFields") + nested + changes << false;
    QTest::newRow("maps as line field names")
        << QByteArray("\xa2", 1) + text("detailFields") + claimingArrays(100, '\xba') + changes << false;
    // Complete (each array holds its one element), so decoding goes on past it.
    QByteArray complete;
    for (int i = 0; i < 100; ++i)
        complete += QByteArray("\x81", 1);
    complete += QByteArray("\x60", 1);
    QTest::newRow("nested arrays as the detail field name")
        << QByteArray("\xa2", 1) + text("detailField") + complete + changes << true;
    // A change whose new values hold a container, and a tagged container.
    const QByteArray change = QByteArray("\x81\xa3", 2) + text("id") + QByteArray("\x01", 1) + text("kind") + text("insert")
                              + text("new") + QByteArray("\x81", 1);
    QTest::newRow("a cell") << QByteArray("\xa2", 1) + text("fields") + QByteArray("\x81", 1) + text("khid") + text("changes")
                                   + change + nested
                            << false;
    // Found by fuzz_delta: a list announces 34806 values and the data ends after a few;
    // each missing value was once read as one more null, up to the change log's limit.
    QTest::newRow("values cut short") << QByteArray::fromBase64(
        "omZmaWVsZHOHYWFhYmFjYWRhZWFmYWdnY2hhbmdlc4OjYmlkAWRraW5kZmluc2VydGNuZXeZh/b1OCn7QAYAAAAAomZma2UBZGtp/////2FzZXJ0"
        "AGNuZXeDY0swYWJhY2FkYWVhZjhh") << false;
    QTest::newRow("a tagged cell") << QByteArray("\xa2", 1) + text("fields") + QByteArray("\x81", 1) + text("khid")
                                          + text("changes") + change + QByteArray("\xc0", 1) + nested
                                   << false;
}

void tst_HostileDecoding::claimedContainersCostNothing()
{
    QFETCH(QByteArray, delta);
    QFETCH(bool, accepted);

    // As the server reads it: a request before login, the change log last (read
    // straight from the bytes) or followed by another key (read as a stream).
    const QByteArray head = QByteArray("\xa4", 1) + text("op") + text("applyUpdates") + text("provider")
                            + text("DataSetProviderkh");
    const QByteArray maxErrors = text("maxErrors") + QByteArray("\x00", 1);
    const QList<QByteArray> payloads{head + maxErrors + text("delta") + delta,
                                     head + text("delta") + delta + maxErrors};
    for (const QByteArray &payload : payloads)
        QVERIFY(payload.size() < 16 * 1024); // fits a frame before login
    // Each claimed container once made room for 64 Ki elements (1 MiB) before a byte
    // of it was read: a hundred of them held 100 MiB.
    QStringList outcomes;
    qint64 peak = 0;
    {
        const PeakHeap heap;
        for (const QByteArray &payload : payloads) {
            try {
                const Request request = decodeRequest(payload);
                outcomes << (request.delta.value && request.delta.value->detailField.isEmpty() && request.delta.value->changes.isEmpty()
                                 ? QStringLiteral("accepted")
                                 : QStringLiteral("accepted as something else"));
            } catch (const ProtocolError &) {
                outcomes << QStringLiteral("refused");
            }
        }
        try {
            readDelta(QByteArrayView(delta));
            outcomes << QStringLiteral("accepted");
        } catch (const ProtocolError &) {
            outcomes << QStringLiteral("refused");
        }
        peak = heap.peak();
    }
    const QString expected = accepted ? QStringLiteral("accepted") : QStringLiteral("refused");
    QCOMPARE(outcomes, QStringList({expected, expected, expected}));
    QVERIFY2(peak < 1024 * 1024, qPrintable(QStringLiteral("decoding held %1 bytes at its peak").arg(peak)));
}

QTEST_GUILESS_MAIN(tst_HostileDecoding)
#include "tst_hostiledecoding.moc"
