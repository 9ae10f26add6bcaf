// The committed seeds of the fuzz targets (fuzz/corpus/) stay valid traffic: a seed
// the decoders refuse would start the fuzzers from the error paths only. When a
// format changes, regenerate them with make_fuzz_corpus (fuzz/CMakeLists.txt).
#include "Delta.h"
#include "Error.h"
#include "Frame.h"
#include "Params.h"
#include "RequestDecoder.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class tst_FuzzCorpus : public QObject {
    Q_OBJECT
private slots:
    void seedIsAccepted_data();
    void seedIsAccepted();
};

void tst_FuzzCorpus::seedIsAccepted_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    const QDir root(QStringLiteral(FUZZ_CORPUS_DIR));
    int seeds = 0;
    for (const QString &target : {QStringLiteral("frame"), QStringLiteral("request"), QStringLiteral("delta"),
                                  QStringLiteral("params")}) {
        const QDir dir(root.filePath(target));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(target + u'/' + name)) << target << dir.filePath(name);
            ++seeds;
        }
    }
    QVERIFY2(seeds >= 12, qPrintable(root.path()));
}

void tst_FuzzCorpus::seedIsAccepted()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    const QByteArray bytes = contents(path);
    QVERIFY(!bytes.isEmpty());
    try {
        if (target == QLatin1StringView("request")) {
            decodeRequest(bytes);
        } else if (target == QLatin1StringView("delta")) {
            QCOMPARE(encodeDelta(readDelta(QByteArrayView(bytes))), bytes);
        } else if (target == QLatin1StringView("params")) {
            // Byte 0: even a command text with markers, odd a parameter list.
            const QByteArray rest = bytes.mid(1);
            if (bytes.at(0) & 1)
                QVERIFY(!paramsFromCbor(QCborValue::fromCbor(rest)).isEmpty() || rest == QByteArray("\x80", 1));
            else
                QVERIFY(!parameterNames(QString::fromUtf8(rest)).isEmpty());
        } else {
            // Bytes 0 and 1 steer the fuzzer; the stream holds whole requests, or
            // (by name) one cut short or over the limit the fuzzer picks.
            FrameReader reader;
            reader.append(bytes.mid(2));
            int frames = 0;
            while (const std::optional<QByteArray> payload = reader.next()) {
                decodeRequest(*payload);
                ++frames;
            }
            QVERIFY(frames > 0 || reader.pending() > 0);
        }
    } catch (const ProtocolError &e) {
        QFAIL(qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(tst_FuzzCorpus)
#include "tst_fuzzcorpus.moc"
